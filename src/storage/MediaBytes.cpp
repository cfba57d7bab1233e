#include "MediaBytes.h"

#include "DataUrl.h"
#include "MediaStore.h"
#include "StorageKey.h"

#include <QTimer>
#include <QUrl>

void MediaBytes::fetch(MediaStore *media, const QString &storageKey, const QString &address,
                       QObject *context, const RemoteFetch &remote, Done done) {
    if (media && StorageKey::parse(storageKey)) {
        media->storeFor(storageKey)
            .read(storageKey, context, [done](Result<std::optional<BlobStore::Blob>> blob) {
                if (!blob.ok())
                    return done(Result<QByteArray>::failureOf(blob));
                if (!blob.value())
                    return done(Result<QByteArray>::failure(QStringLiteral("文件已不在本机")));
                done(Result<QByteArray>::success(blob.value()->bytes));
            });
        return;
    }
    if (address.startsWith(QLatin1String("data:"))) {
        const QByteArray bytes = DataUrl::toFile(address).bytes;
        QTimer::singleShot(0, context, [done, bytes] { done(Result<QByteArray>::success(bytes)); });
        return;
    }
    const QString scheme = QUrl(address).scheme().toLower();
    if (remote && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))) {
        remote(address, done);
        return;
    }
    QTimer::singleShot(0, context, [done] {
        done(Result<QByteArray>::failure(QStringLiteral("没有可下载的文件")));
    });
}
