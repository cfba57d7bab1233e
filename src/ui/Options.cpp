/*
 * Searches option lists by value and steps through them, keeping no state between calls. The first
 * match wins if a value occurs twice.
 */
#include "Options.h"

#include <QJSEngine>
#include <QVariantMap>

namespace {

QVariant valueAt(const QVariantList &options, qsizetype i) {
    return options.at(i).toMap().value(QStringLiteral("value"));
}

} // namespace

Options *Options::create(QQmlEngine *, QJSEngine *) {
    static Options *options = new Options(nullptr);
    // Without C++ ownership the QML engine could delete the static object that later calls return.
    QJSEngine::setObjectOwnership(options, QJSEngine::CppOwnership);
    return options;
}

int Options::indexOf(const QVariantList &options, const QVariant &value) {
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (valueAt(options, i) == value)
            return int(i);
    }
    return -1;
}

QString Options::labelOf(const QVariantList &options, const QVariant &value) {
    const int i = indexOf(options, value);
    return i < 0 ? QString() : options.at(i).toMap().value(QStringLiteral("label")).toString();
}

QVariant Options::step(const QVariantList &options, const QVariant &value, int delta) {
    if (options.isEmpty())
        return {};
    const int i = indexOf(options, value);
    if (i < 0)
        return valueAt(options, 0);
    // In a list of three, index 1 with delta 5 gives 6 and is clamped to 2, so stepping stops at
    // the ends and does not wrap.
    return valueAt(options, qBound(qsizetype(0), qsizetype(i) + delta, options.size() - 1));
}
