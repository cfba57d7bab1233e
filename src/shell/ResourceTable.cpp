/*
 * Serves a fixed table of pages and files by request path. resolve() normalises the path into a
 * key and tries it with several fallbacks through answer(), which pairs a copy of the entry with
 * its content type. The bytes are not loaded until the caller uses read() on that entry, so a
 * missing embedded file shows up there and not during the look-up.
 */
#include "ResourceTable.h"

#include "PercentDecoding.h"
#include "ShellTexts.h"

#include <QFile>

Result<QByteArray> ResourceEntry::read() const {
    switch (kind) {
    case Kind::Bytes:
        return Result<QByteArray>::success(data);
    case Kind::EmbeddedFile: {
        QFile file(target);
        if (!file.open(QIODevice::ReadOnly))
            return Result<QByteArray>::failure(
                ShellTexts::resourceReadFailed().arg(target, file.errorString()));
        return Result<QByteArray>::success(file.readAll());
    }
    // A route page is drawn by the router and has no bytes, so it leaves the switch and ends in
    // the failure below.
    case Kind::RoutePage:
        break;
    }
    return Result<QByteArray>::failure(ShellTexts::resourceIsAPage().arg(target));
}

ResourceTable::ResourceTable(QHash<QString, ResourceEntry> entries)
    : m_entries(std::move(entries)) {}

ResourceTable ResourceTable::program() {
    const std::pair<const char *, const char *> pages[] = {
        {"/index.html", "/"},
        {"/canvas.html", "/canvas"},
        {"/canvas/edit.html", "/canvas/edit"},
        {"/image.html", "/image"},
        {"/video.html", "/video"},
        {"/prompts.html", "/prompts"},
        {"/assets.html", "/assets"},
        {"/support.html", "/support"},
        {"/404.html", "/404"},
        {"/_not-found.html", "/_not-found"},
    };
    QHash<QString, ResourceEntry> entries;
    for (const auto &[path, route] : pages)
        entries.insert(QString::fromLatin1(path),
                       ResourceEntry::routePage(QString::fromLatin1(route)));
    entries.insert(QStringLiteral("/logo.png"),
                   ResourceEntry::embeddedFile(QStringLiteral(":/icons/logo.png")));
    entries.insert(QStringLiteral("/logo.svg"),
                   ResourceEntry::embeddedFile(QStringLiteral(":/icons/logo.svg")));
    entries.insert(QStringLiteral("/favicon.ico"),
                   ResourceEntry::embeddedFile(QStringLiteral(":/icons/icon.ico")));
    return ResourceTable(std::move(entries));
}

// Yields nothing only when the table also lacks "/index.html", because that is the last candidate
// for every request.
std::optional<ResolvedResource> ResourceTable::resolve(const QString &requestPath) const {
    QStringView trimmed = requestPath;
    // One trailing slash is cut before decoding, so an escaped "%2F" at the end stays part of the
    // path. "/" becomes empty here and then "index.html".
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    QString path = percentDecodeLossy(trimmed);
    if (path.isEmpty())
        path = QStringLiteral("index.html");
    else if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);

    const QString key = QLatin1Char('/') + path;
    // The first match wins, so an exact key goes before the page fallbacks. "/canvas/edit/" gives
    // the key "/canvas/edit", which is not in the table, and then finds "/canvas/edit.html".
    for (const QString &candidate :
         {key, key + QStringLiteral(".html"), key + QStringLiteral("/index.html"),
          QStringLiteral("/index.html")}) {
        if (auto found = answer(candidate))
            return found;
    }
    return std::nullopt;
}

// The pointer refers into the table's own hash, so it must not outlive the table. Keys are
// compared exactly, including case and the leading slash.
const ResourceEntry *ResourceTable::find(const QString &path) const {
    const auto it = m_entries.constFind(path);
    return it == m_entries.cend() ? nullptr : &it.value();
}

QStringList ResourceTable::paths() const {
    return m_entries.keys();
}

std::optional<ResolvedResource> ResourceTable::answer(const QString &path) const {
    const ResourceEntry *entry = find(path);
    if (!entry)
        return std::nullopt;
    // The type follows the key that answered, not the request: an unknown "/x.png" that falls back
    // to "/index.html" is "text/html".
    return ResolvedResource{path, *entry, contentTypeFor(path)};
}

QString ResourceTable::contentTypeFor(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    // A dot counts only after the last slash, so "/v1.2/readme" has no extension and gets the
    // default type. With neither present both indexes are -1, which also gives none.
    const QString extension = dot > slash ? fileName.mid(dot + 1).toLower() : QString();
    static const QHash<QString, QString> types = {
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("js"), QStringLiteral("text/javascript")},
        {QStringLiteral("css"), QStringLiteral("text/css")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("ico"), QStringLiteral("image/x-icon")},
    };
    return types.value(extension, QStringLiteral("application/octet-stream"));
}
