/*
 * Checks an address against a short list of schemes before handing it to the desktop's default
 * handler. open() relies on isOpenable() and returns an error text for a refused scheme or a
 * failed launch.
 */
#include "LinkOpener.h"

#include "ShellTexts.h"

#include <QDesktopServices>
#include <QUrl>

bool LinkOpener::isOpenable(const QString &address) {
    static const QLatin1StringView prefixes[] = {
        QLatin1StringView("http://"), QLatin1StringView("https://"), QLatin1StringView("mailto:"),
        QLatin1StringView("tel:")};
    for (const QLatin1StringView prefix : prefixes) {
        // Something must follow the prefix, so a bare "tel:" is refused. Case is ignored, and
        // strict parsing rejects malformed addresses instead of repairing them.
        if (address.startsWith(prefix, Qt::CaseInsensitive) && address.size() > prefix.size())
            return QUrl(address, QUrl::StrictMode).isValid();
    }
    return false;
}

Result<void> LinkOpener::open(const QString &address) const {
    if (!isOpenable(address))
        return Result<void>::failure(ShellTexts::linkSchemeRefused().arg(address));
    if (!QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode)))
        return Result<void>::failure(ShellTexts::linkOpenFailed().arg(address));
    return Result<void>::success();
}
