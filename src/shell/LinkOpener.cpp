#include "LinkOpener.h"

#include <QDesktopServices>
#include <QUrl>

bool LinkOpener::isOpenable(const QString &address) {
    static const QLatin1StringView prefixes[] = {
        QLatin1StringView("http://"), QLatin1StringView("https://"), QLatin1StringView("mailto:"),
        QLatin1StringView("tel:")};
    for (const QLatin1StringView prefix : prefixes) {
        if (address.startsWith(prefix, Qt::CaseInsensitive) && address.size() > prefix.size())
            return QUrl(address, QUrl::StrictMode).isValid();
    }
    return false;
}

Result<void> LinkOpener::open(const QString &address) const {
    if (!isOpenable(address))
        return Result<void>::failure(
            QStringLiteral("只能打开 http、https、mailto 或 tel 链接：%1").arg(address));
    if (!QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode)))
        return Result<void>::failure(QStringLiteral("无法打开链接：%1").arg(address));
    return Result<void>::success();
}
