#pragma once

#include "BlobStore.h"
#include "ImageMetaReader.h"
#include "MediaProbe.h"
#include "PictureLevels.h"
#include "Result.h"

#include <QJsonObject>
#include <QObject>
#include <memory>
#include <optional>

class Database;

// The picture store ("image_files", keys "image:<id>") and the media store ("media_files", keys
// "<prefix>:<id>") behind one door: storing uploads, resolving display addresses from storage
// keys, reading, replacing and deleting blobs. Display addresses are file URLs that Image and
// the media players open directly; each key has one address for the whole run.
class MediaStore : public QObject {
    Q_OBJECT
public:
    struct PictureResult {
        QString url;
        QString storageKey;
        int width = 0;
        int height = 0;
        qint64 bytes = 0;
        QString mimeType;
        QJsonObject toJson() const;
    };
    struct MediaResult {
        QString url;
        QString storageKey;
        qint64 bytes = 0;
        QString mimeType;
        std::optional<int> width;
        std::optional<int> height;
        std::optional<qint64> durationMs;
        QJsonObject toJson() const;
    };
    static constexpr int FallbackVideoWidth = 1280;
    static constexpr int FallbackVideoHeight = 720;

    /// Blob files go below `directory` ("pictures" and "media" folders).
    MediaStore(Database *database, const QString &directory,
               std::unique_ptr<MediaProbe> probe = std::make_unique<PlayerMediaProbe>(),
               std::unique_ptr<ImageMetaReader> metaReader = nullptr, QObject *parent = nullptr);
    ~MediaStore() override;

    BlobStore &pictures() { return *m_pictures; }
    BlobStore &media() { return *m_media; }
    /// The small copies of stored pictures and the posters of stored videos.
    PictureLevels &levels() { return *m_levels; }
    /// The store a key belongs to: "image:" keys the pictures, all others the media.
    BlobStore &storeFor(const QString &key);

    /// Stores a picture under a new "image:" key, compressed first when asked (longer side at
    /// most 2048, JPEG 0.85 on white, done off the UI thread).
    void uploadImage(QByteArray bytes, const QString &mimeType, bool compress, QObject *context,
                     std::function<void(Result<PictureResult>)> done);
    /// As uploadImage, from a data address or a local file address.
    void uploadImageFromAddress(const QString &address, bool compress, QObject *context,
                                std::function<void(Result<PictureResult>)> done);
    /// Stores media under a new "<prefix>:" key and reads its playing time (and video size).
    void uploadMediaFile(QByteArray bytes, const QString &mimeType, const QString &prefix,
                         QObject *context, std::function<void(Result<MediaResult>)> done);
    /// As uploadMediaFile, for a finished file in media().stagingDirectory() (a streamed
    /// download), which is moved into place instead of being read into memory.
    void adoptMediaFile(const QString &stagedPath, const QString &mimeType, const QString &prefix,
                        QObject *context, std::function<void(Result<MediaResult>)> done);

    void resolveImageUrl(const QString &storageKey, const QString &fallback, QObject *context,
                         std::function<void(QString)> done);
    void resolveMediaUrl(const QString &storageKey, const QString &fallback, QObject *context,
                         std::function<void(QString)> done);
    /// Display addresses of many keys of either store at once; unknown keys are left out.
    void resolveMany(const QStringList &keys, QObject *context,
                     std::function<void(QHash<QString, QString>)> done);

    void getImageBlob(const QString &key, QObject *context,
                      std::function<void(Result<std::optional<BlobStore::Blob>>)> done);
    void setImageBlob(const QString &key, QByteArray bytes, const QString &mimeType,
                      QObject *context, std::function<void(Result<QString>)> done);
    void deleteStoredImages(const QStringList &keys, QObject *context,
                            std::function<void(Result<void>)> done);
    void getMediaBlob(const QString &key, QObject *context,
                      std::function<void(Result<std::optional<BlobStore::Blob>>)> done);
    void setMediaBlob(const QString &key, QByteArray bytes, const QString &mimeType,
                      QObject *context, std::function<void(Result<QString>)> done);
    void deleteStoredMedia(const QStringList &keys, QObject *context,
                           std::function<void(Result<void>)> done);

    /// The bytes behind a data address or a file address inside the store's folder (any other
    /// address is refused), read off the UI thread.
    void readAddress(const QString &address, QObject *context,
                     std::function<void(Result<BlobStore::Blob>)> done);

    /// A data address for a picture reference {dataUrl, storageKey, url} (imageToDataUrl).
    void imageToDataUrl(const QJsonObject &reference, QObject *context,
                        std::function<void(Result<QString>)> done);

    /// Reads a picture's size (readImageMeta).
    ImageMetaReader &metaReader() { return *m_metaReader; }

    static QString readFailureText();

private:
    // Stores media under a new key: `put` writes the bytes under the key, then the playing
    // time is read.
    void storeMedia(const QString &mimeType, const QString &prefix, qint64 size, QObject *context,
                    std::function<void(Result<MediaResult>)> done,
                    const std::function<void(const QString &key, const QString &type,
                                             std::function<void(Result<QString>)> written)> &put);
    void finishMedia(const QString &key, const QString &type, Result<QString> written, qint64 size,
                     const std::function<void(Result<MediaResult>)> &call);
    void storePicture(QByteArray bytes, const QString &mimeType, QObject *context,
                      std::function<void(Result<PictureResult>)> done);

    /// The only folder whose files may be read by address.
    QString m_directory;
    std::unique_ptr<BlobStore> m_pictures;
    std::unique_ptr<BlobStore> m_media;
    std::unique_ptr<PictureLevels> m_levels;
    std::unique_ptr<MediaProbe> m_probe;
    std::unique_ptr<ImageMetaReader> m_metaReader;
};
