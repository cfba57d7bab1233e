/*
 * Builds a file name from an asset's title and MIME type, and writes the asset's bytes to a given
 * path. The two are separate: save() does not call fileName(), so the caller decides the final
 * path. save() leaves the choice of source to MediaBytes and supplies only the network fetch, and
 * the outcome arrives through `done`.
 */
#include "AssetDownload.h"

#include "LibraryTexts.h"
#include "MediaBytes.h"
#include "ServiceClient.h"

#include <QRegularExpression>
#include <utility>

namespace {
constexpr int MaxNameLength = 120;

QString safeName(const QString &title) {
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f\\x7f]"));
    QString name = title;
    name.replace(unsafe, QStringLiteral("_"));
    // Cutting comes before trimming, so a space or dot that ends up last because of the cut is
    // removed too. The result can be empty: a title of "..." loses every dot.
    name = name.left(MaxNameLength).trimmed();
    // Leading dots would hide the file; trailing dots and spaces are dropped by some systems.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

QString defaultExtension(const QString &kind) {
    if (kind == QLatin1String("video"))
        return QStringLiteral("mp4");
    if (kind == QLatin1String("audio"))
        return QStringLiteral("mp3");
    return QStringLiteral("png");
}
} // namespace

AssetDownload::AssetDownload(MediaStore *media, ServiceClient &client, QObject *parent)
    : QObject(parent)
    , m_media(media)
    , m_client(client) {}

QString AssetDownload::failureText() {
    return LibraryTexts::downloadFailed();
}

QString AssetDownload::fileName(const AssetRecord &asset) {
    QString name = safeName(asset.title);
    if (name.isEmpty())
        name = QStringLiteral("asset");
    const QString mimeType = asset.mimeType();
    const qsizetype slash = mimeType.indexOf(QLatin1Char('/'));
    static const QRegularExpression extensionText(QStringLiteral("^[A-Za-z0-9+_-]{1,32}$"));
    QString extension = slash < 0 ? QString() : mimeType.mid(slash + 1);
    // "image/jpeg" gives "jpeg". A type without a slash leaves an empty text, which fails the
    // pattern just as a stray character such as ";" does, and the kind decides instead.
    if (!extensionText.match(extension).hasMatch())
        extension = defaultExtension(asset.kind);
    return name + QLatin1Char('.') + extension;
}

void AssetDownload::save(const AssetRecord &asset, const QString &path,
                         std::function<void(Result<void>)> done) {
    MediaBytes::save(
        m_media, asset.storageKey(), asset.mediaAddress(), path, this,
        [this](const QString &address, const MediaBytes::Done &fetched) {
            // `fetched` is copied into the inner callback because the reply can arrive after this
            // lambda has returned.
            m_client.download(address, this,
                              [fetched](Result<QByteArray> bytes) { fetched(std::move(bytes)); });
        },
        {}, std::move(done));
}
