#include "AssetDownload.h"

#include "DataUrl.h"
#include "MediaStore.h"
#include "ServiceClient.h"
#include "StorageKey.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace {
constexpr int MaxNameLength = 120;

QString safeName(const QString &title) {
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f\\x7f]"));
    QString name = title;
    name.replace(unsafe, QStringLiteral("_"));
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
    return QStringLiteral("下载失败");
}

QString AssetDownload::fileName(const AssetRecord &asset) {
    QString name = safeName(asset.title);
    if (name.isEmpty())
        name = QStringLiteral("asset");
    const QString mimeType = asset.mimeType();
    const qsizetype slash = mimeType.indexOf(QLatin1Char('/'));
    static const QRegularExpression extensionText(QStringLiteral("^[A-Za-z0-9+_-]{1,32}$"));
    QString extension = slash < 0 ? QString() : mimeType.mid(slash + 1);
    if (!extensionText.match(extension).hasMatch())
        extension = defaultExtension(asset.kind);
    return name + QLatin1Char('.') + extension;
}

void AssetDownload::fetch(const AssetRecord &asset, std::function<void(Result<QByteArray>)> done) {
    const QString key = asset.storageKey();
    if (m_media && StorageKey::parse(key)) {
        m_media->storeFor(key).read(key, this, [done](Result<std::optional<BlobStore::Blob>> blob) {
            if (!blob.ok())
                return done(Result<QByteArray>::failure(blob.error()));
            if (!blob.value())
                return done(Result<QByteArray>::failure(QStringLiteral("文件已不在本机")));
            done(Result<QByteArray>::success(blob.value()->bytes));
        });
        return;
    }
    const QString address = asset.mediaAddress();
    if (address.startsWith(QLatin1String("data:"))) {
        const QByteArray bytes = DataUrl::toFile(address).bytes;
        QTimer::singleShot(0, this, [done, bytes] { done(Result<QByteArray>::success(bytes)); });
        return;
    }
    const QString scheme = QUrl(address).scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) {
        m_client.download(address, this, [done](Result<QByteArray> bytes) { done(bytes); });
        return;
    }
    QTimer::singleShot(0, this, [done] {
        done(Result<QByteArray>::failure(QStringLiteral("这个素材没有可下载的文件")));
    });
}
