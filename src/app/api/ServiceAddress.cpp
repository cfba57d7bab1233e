/*
 * Works out the service's base address and completes picture addresses against it.
 */
#include "ServiceAddress.h"

namespace {

QString withoutTrailingSlashes(QString text) {
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

QUrl ServiceAddress::baseUrl() {
    // Read anew on each call; a value of nothing but spaces counts as unset.
    const QString override = qEnvironmentVariable("YUNQUE_CENTRAL_URL").trimmed();
    if (!override.isEmpty())
        return QUrl(withoutTrailingSlashes(override));
    return QUrl(withoutTrailingSlashes(QStringLiteral(YUNQUE_CENTRAL_URL)));
}

QString ServiceAddress::resolveAvatarUrl(const QString &address, const QUrl &base) {
    if (address.isEmpty())
        return {};
    for (const char *scheme : {"http:", "https:", "data:"}) {
        if (address.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return address;
    }
    qsizetype start = 0;
    while (start < address.size() && address.at(start) == QLatin1Char('/'))
        ++start;
    return withoutTrailingSlashes(base.toString()) + QLatin1Char('/') + address.mid(start);
}
