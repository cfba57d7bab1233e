/*
 * Takes the connection settings out of a start address and rebuilds the address from what remains.
 */
#include "LaunchAddressImport.h"

#include <QUrlQuery>

namespace {

std::optional<QString> firstNonEmpty(const QUrlQuery &query, const QString &name,
                                     const QString &alternative) {
    // An empty first spelling falls through to the second: "baseUrl=&baseurl=x" gives x.
    for (const QString &key : {name, alternative}) {
        const QString value = query.queryItemValue(key, QUrl::FullyDecoded);
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

} // namespace

LaunchAddressImport LaunchAddressImport::split(const QString &startAddress) {
    LaunchAddressImport result{startAddress, {}};
    // The fragment is cut off first, so a "?" inside it, as in "/#/list?page=2", does not start a
    // query.
    const qsizetype fragmentStart = startAddress.indexOf(QLatin1Char('#'));
    const QString fragment = fragmentStart < 0 ? QString() : startAddress.mid(fragmentStart);
    const QString beforeFragment =
        fragmentStart < 0 ? startAddress : startAddress.left(fragmentStart);
    const qsizetype queryStart = beforeFragment.indexOf(QLatin1Char('?'));
    if (queryStart < 0)
        return result;

    QUrlQuery query(beforeFragment.mid(queryStart + 1));
    const QString baseUrlKey = QStringLiteral("baseUrl");
    const QString apiKeyKey = QStringLiteral("apiKey");
    result.settings.baseUrl = firstNonEmpty(query, baseUrlKey, QStringLiteral("baseurl"));
    result.settings.apiKey = firstNonEmpty(query, apiKeyKey, QStringLiteral("apikey"));
    if (result.settings.isEmpty())
        return result;

    // All four spellings go, including one that lost to its alternative, so no copy of a setting
    // stays in the address. "/?baseUrl=x&tab=2#/home" becomes "/?tab=2#/home", and without tab the
    // "?" disappears too.
    for (const QString &key :
         {baseUrlKey, QStringLiteral("baseurl"), apiKeyKey, QStringLiteral("apikey")})
        query.removeAllQueryItems(key);
    const QString rest = query.toString(QUrl::FullyEncoded);
    result.address = beforeFragment.left(queryStart) +
                     (rest.isEmpty() ? QString() : QLatin1Char('?') + rest) + fragment;
    return result;
}
