/*
 * Decides whether a URL may be fetched by comparing its scheme, host and port with a fixed list.
 * forService() builds that list from constant hosts plus the host and port of the service address,
 * and check() accepts a URL as soon as one entry matches in all three.
 */
#include "HttpAllowlist.h"

#include "ShellTexts.h"

namespace {

// Object storage of the three clouds, the media store and the AI relay; the service's host
// comes from its address.
const QString kAlibabaCloud = QStringLiteral("*.aliyuncs.com");
const QString kTencentCos = QStringLiteral("*.myqcloud.com");
const QString kVolcanoEngine = QStringLiteral("*.volces.com");
// Listed both bare and with "*." in front, because a wildcard doesn't match the bare domain.
const QString kMediaDomain = QStringLiteral("yunque-media.cn");
const QString kRelayHost = QStringLiteral("relay.yunque-ai.cn");
const QString kRelayDomain = QStringLiteral("*.yunque-ai.cn");

bool hostMatches(const QString &pattern, const QString &host) {
    if (!pattern.startsWith(QLatin1String("*.")))
        return host == pattern;
    // Keeping the dot makes the match end at a label boundary: "x.aliyuncs.com" passes, while
    // "aliyuncs.com" and "xaliyuncs.com" do not. A host with a leading dot is refused too.
    const QString domain = pattern.mid(1); // ".aliyuncs.com"
    return host.size() > domain.size() && host.endsWith(domain) &&
           !host.startsWith(QLatin1Char('.'));
}

} // namespace

HttpAllowlist::HttpAllowlist(QList<Entry> entries)
    : m_entries(std::move(entries)) {}

HttpAllowlist HttpAllowlist::forService(const QUrl &apiBase) {
    const QString apiHost = apiBase.host().toLower();
    // An address with its own port (the stand-in service) pins it for both schemes.
    const int apiPort = apiBase.port();
    const QString https = QStringLiteral("https");
    return HttpAllowlist({
        {https, apiHost, apiPort},
        {QStringLiteral("http"), apiHost, apiPort},
        {https, kAlibabaCloud},
        {https, kTencentCos},
        {https, kVolcanoEngine},
        {https, kMediaDomain},
        {https, QStringLiteral("*.") + kMediaDomain},
        {https, kRelayHost},
        {https, kRelayDomain},
    });
}

Result<void> HttpAllowlist::check(const QUrl &url) const {
    const auto refused = [&] {
        return Result<void>::failure(ShellTexts::urlNotAllowed().arg(url.toString()));
    };
    // The empty host test also matters when apiBase has no host: its entries then hold an empty
    // host, which would equal that of a URL without one.
    if (!url.isValid() || !url.userInfo().isEmpty() || url.host().isEmpty())
        return refused();
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    for (const Entry &entry : m_entries) {
        if (entry.scheme != scheme || !hostMatches(entry.host, host))
            continue;
        // Both sides fall back to the scheme's default. An https entry with port -1 accepts no
        // port or 443; one with port 8080 accepts only 8080, so a URL without a port is refused
        // there.
        const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
        if (url.port(defaultPort) != (entry.port == -1 ? defaultPort : entry.port))
            continue;
        return Result<void>::success();
    }
    return refused();
}
