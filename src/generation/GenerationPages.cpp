/*
 * Ties the module's QML pages to their routes; the addresses must match the resource paths under
 * which the QML files are built in.
 */
#include "GenerationPages.h"

#include "Router.h"

void GenerationPages::registerRoutes() {
    Router::registerPage(QStringLiteral("/image"), QStringLiteral("image"),
                         QUrl(QStringLiteral("qrc:/Yunque/Generation/ImageWorkbenchPage.qml")));
    Router::registerPage(QStringLiteral("/video"), QStringLiteral("video"),
                         QUrl(QStringLiteral("qrc:/Yunque/Generation/VideoWorkbenchPage.qml")));
}

// Only hands out the address: the dialog gets no route here.
QUrl GenerationPages::settingsDialog() {
    return QUrl(QStringLiteral("qrc:/Yunque/Generation/SettingsDialog.qml"));
}
