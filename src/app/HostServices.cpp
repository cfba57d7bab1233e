/*
 * Registers the most recently constructed host as the one QML receives, and keeps its ownership in
 * C++ so the engine does not delete it.
 */
#include "HostServices.h"

#include <QJSEngine>

namespace {
HostServices *s_instance = nullptr;
} // namespace

HostServices::HostServices(QObject *parent)
    : QObject(parent) {
    s_instance = this;
}

HostServices::~HostServices() {
    // Destroying an older host leaves a newer one registered.
    if (s_instance == this)
        s_instance = nullptr;
}

HostServices *HostServices::instance() {
    return s_instance;
}

HostServices *HostServices::create(QQmlEngine *, QJSEngine *) {
    if (!s_instance) {
        qCritical("HostServices must be installed by the shell before QML uses it");
        return nullptr;
    }
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}
