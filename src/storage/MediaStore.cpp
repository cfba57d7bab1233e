/*
 * Stores pictures and other media in two blob stores and answers with what a record needs:
 * address, key, size, type, dimensions and playing time. An upload is checked or compressed, gets
 * a new key that stays pinned, is written, and is then measured by the meta reader or the probe
 * before the caller hears of it. Keys are turned back into addresses or bytes by the resolve and
 * read methods. Blocking work goes through offThread(), and guarded() drops answers whose context
 * is gone. Local files named by an address are read only below the store's own directory.
 */
#include "MediaStore.h"

#include "DataUrl.h"
#include "ImageCompression.h"
#include "StorageKey.h"
#include "StorageTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const QString DefaultPictureType = QStringLiteral("image/png");
const QString DefaultMediaType = QStringLiteral("application/octet-stream");

// Runs blocking work on the thread pool and hands the result to `done` on `owner`'s thread.
template <typename T>
void offThread(QObject *owner, std::function<T()> work, std::function<void(T)> done) {
    // The watcher belongs to the owner, so destroying the owner drops the result instead of
    // calling into a dead object; the work on the pool still runs to its end. The signal is
    // connected before setFuture(), so even work that ends at once is noticed.
    auto *watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                     [watcher, done = std::move(done)] {
                         done(watcher->result());
                         watcher->deleteLater();
                     });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// Wraps a callback so that it does nothing once its context is destroyed; with a null context it
// always runs. Methods here wrap `done` first and pass the wrapped call on with a null context or
// with `this`, so internal steps such as unpinning still run when the caller has gone.
template <typename T> auto guarded(QObject *context, std::function<void(T)> done) {
    return [guard = QPointer<QObject>(context), hasContext = context != nullptr,
            done = std::move(done)](T value) {
        if (hasContext && !guard)
            return;
        done(std::move(value));
    };
}

struct LoadedBytes {
    // Each return in loadAddress() replaces this starting failure with its own outcome.
    Result<QByteArray> bytes = Result<QByteArray>::failure(QString());
    QString mimeType;
};

// True when `path` names a file below `root` once links and ".." are resolved.
bool isInside(const QString &path, const QString &root) {
    // canonicalFilePath() is empty for a path that does not exist, so a missing file counts as
    // outside. The added slash stops sibling folders from matching: with the root "/a/media", the
    // file "/a/media-old/x.png" starts with the root's text but not with "/a/media/".
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString folder = QFileInfo(root).canonicalFilePath();
    return !file.isEmpty() && !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

// Reads picture sizes from data addresses and from files below `root` only: the address comes
// from a record, and the size of any other file is not the record's business.
ImageMetaReader::Loader blobFolderLoader(const QString &root) {
    return [root](const QString &address) {
        const QUrl url(address);
        // An invalid size means failure to the meta reader, which then answers with its fallback
        // size. A refused file therefore gives 1024 by 1024 and not an error.
        if (url.isLocalFile() && !isInside(url.toLocalFile(), root))
            return QtFuture::makeReadyFuture(QSize());
        return ImageMetaReader::loadLocal(address);
    };
}

// Reads the bytes behind a data address or a file address below `root`. Addresses come from
// records that may have been imported: any other local file is refused, or a board could name
// a private file and have it copied into the store (and sent along as a reference).
LoadedBytes loadAddress(const QString &address, const QString &root) {
    // Blocks on file access, so it is called through offThread(). It gets the root as a copy and
    // touches no member of the store.
    LoadedBytes loaded;
    if (address.startsWith(QLatin1String("data:"))) {
        const DataUrl::File file = DataUrl::toFile(address);
        loaded.bytes = Result<QByteArray>::success(file.bytes);
        loaded.mimeType = file.mimeType;
        return loaded;
    }
    const QUrl url(address);
    if (!url.isLocalFile()) {
        loaded.bytes = Result<QByteArray>::failure(MediaStore::readFailureText());
        return loaded;
    }
    if (!isInside(url.toLocalFile(), root)) {
        loaded.bytes = Result<QByteArray>::failure(MediaStore::readFailureText());
        return loaded;
    }
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.bytes = Result<QByteArray>::failure(
            StorageTexts::fileReadFailed().arg(url.toLocalFile(), file.errorString()));
        return loaded;
    }
    loaded.bytes = Result<QByteArray>::success(file.readAll());
    // Judged by the file's name and content, since a file address carries no type of its own.
    loaded.mimeType = QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
    return loaded;
}
} // namespace

QJsonObject MediaStore::PictureResult::toJson() const {
    return {{QStringLiteral("url"), url},
            {StorageKey::field, storageKey},
            {QStringLiteral("width"), width},
            {QStringLiteral("height"), height},
            {QStringLiteral("bytes"), double(bytes)},
            {QStringLiteral("mimeType"), mimeType}};
}

QJsonObject MediaStore::MediaResult::toJson() const {
    QJsonObject json{{QStringLiteral("url"), url},
                     {StorageKey::field, storageKey},
                     {QStringLiteral("bytes"), double(bytes)},
                     {QStringLiteral("mimeType"), mimeType}};
    // Unknown values are left out and not written as 0, so a reader can tell "not known" from a
    // real number.
    if (width)
        json.insert(QStringLiteral("width"), *width);
    if (height)
        json.insert(QStringLiteral("height"), *height);
    if (durationMs)
        json.insert(QStringLiteral("durationMs"), double(*durationMs));
    return json;
}

// The picture store takes the "image" prefix alone and the media store takes the others, each in
// its own table and folder. The picture levels are built from both stores, so those members must
// be initialised first. Without a given meta reader, one is made that opens local files below
// `directory` only.
MediaStore::MediaStore(Database *database, const QString &directory,
                       std::unique_ptr<MediaProbe> probe,
                       std::unique_ptr<ImageMetaReader> metaReader, QObject *parent)
    : QObject(parent)
    , m_directory(directory)
    , m_pictures(std::make_unique<BlobStore>(database, QStringLiteral("image_files"),
                                             QDir(directory).filePath(QStringLiteral("pictures")),
                                             QStringList{QStringLiteral("image")}))
    , m_media(std::make_unique<BlobStore>(database, QStringLiteral("media_files"),
                                          QDir(directory).filePath(QStringLiteral("media")),
                                          [] {
                                              // Taken from the full list, so a prefix added there
                                              // belongs to the media store without a change here.
                                              QStringList prefixes = StorageKey::prefixes();
                                              prefixes.removeAll(QStringLiteral("image"));
                                              return prefixes;
                                          }()))
    , m_levels(std::make_unique<PictureLevels>(m_pictures.get(), m_media.get()))
    , m_probe(std::move(probe))
    , m_metaReader(metaReader ? std::move(metaReader)
                              : std::make_unique<ImageMetaReader>(blobFolderLoader(directory))) {}

MediaStore::~MediaStore() = default;

QString MediaStore::readFailureText() {
    return StorageTexts::pictureReadFailed();
}

// Picks the store by the key alone; whatever storeOf() does not count as a picture goes to the
// media store.
BlobStore &MediaStore::storeFor(const QString &key) {
    return StorageKey::storeOf(key) == StorageKey::Store::Pictures ? *m_pictures : *m_media;
}

void MediaStore::uploadImage(QByteArray bytes, const QString &mimeType, bool compress,
                             QObject *context, std::function<void(Result<PictureResult>)> done) {
    auto call = guarded<Result<PictureResult>>(context, std::move(done));
    // Uncompressed bytes are stored as they came, with the caller's type or PNG as the assumed
    // one.
    if (!compress) {
        storePicture(std::move(bytes), mimeType.isEmpty() ? DefaultPictureType : mimeType, nullptr,
                     call);
        return;
    }
    offThread<Result<ImageCompression::Compressed>>(
        this, [bytes = std::move(bytes)] { return ImageCompression::compress(bytes); },
        [this, call](Result<ImageCompression::Compressed> compressed) {
            if (!compressed.ok())
                return call(Result<PictureResult>::failureOf(compressed));
            // Compression encodes as JPEG, so the caller's type no longer fits and is replaced.
            // The byte count in the result is that of the compressed data.
            storePicture(compressed.value().bytes, QStringLiteral("image/jpeg"), nullptr, call);
        });
}

// Loads the bytes first and then takes the same path as uploadImage(), so one call can use the
// thread pool twice: once to read and once to compress.
void MediaStore::uploadImageFromAddress(const QString &address, bool compress, QObject *context,
                                        std::function<void(Result<PictureResult>)> done) {
    auto call = guarded<Result<PictureResult>>(context, std::move(done));
    offThread<LoadedBytes>(
        this, [address, root = m_directory] { return loadAddress(address, root); },
        [this, compress, call](LoadedBytes loaded) {
            if (!loaded.bytes.ok())
                return call(Result<PictureResult>::failure(loaded.bytes.error()));
            uploadImage(loaded.bytes.takeValue(), loaded.mimeType, compress, nullptr, call);
        });
}

void MediaStore::storePicture(QByteArray bytes, const QString &mimeType, QObject *context,
                              std::function<void(Result<PictureResult>)> done) {
    auto call = guarded<Result<PictureResult>>(context, std::move(done));
    const QString key = StorageKey::generate(QStringLiteral("image")).text();
    // Taken now because the bytes are moved into write() below.
    const qint64 size = bytes.size();
    // Pinned until the caller has the key, so a cleanup pass meanwhile cannot take it.
    m_pictures->pin({key});
    // The store itself is the context here, not the caller. If the caller goes away, `call` does
    // nothing but the pin is still lifted.
    m_pictures->write(key, std::move(bytes), mimeType, this,
                      [this, key, size, mimeType, call](Result<QString> written) {
                          if (!written.ok()) {
                              m_pictures->unpin({key});
                              return call(Result<PictureResult>::failureOf(written));
                          }
                          const QString url = written.value();
                          // The size is read back from the stored picture's address. A picture
                          // that cannot be measured does not fail the upload, since the reader
                          // then answers with its fallback size.
                          m_metaReader->read(url, this,
                                             [this, key, size, mimeType, url,
                                              call](const ImageMetaReader::Meta &meta) {
                                                 PictureResult result;
                                                 result.url = url;
                                                 result.storageKey = key;
                                                 result.width = meta.width;
                                                 result.height = meta.height;
                                                 result.bytes = size;
                                                 result.mimeType = mimeType;
                                                 call(Result<PictureResult>::success(result));
                                                 // Lifted only after the call, so the caller can
                                                 // record the key while the blob is still protected.
                                                 m_pictures->unpin({key});
                                             });
                      });
}

namespace {

// The prefix a media upload is stored under, or the failure text.
Result<QString> mediaPrefix(const QString &prefix) {
    // An empty prefix becomes "file". "image" is refused although it is a known prefix, because
    // those keys belong to the picture store and would be looked up there. The failure text quotes
    // at most 32 characters of a bad prefix.
    const QString usedPrefix = prefix.isEmpty() ? QStringLiteral("file") : prefix;
    if (usedPrefix == QLatin1String("image") || !StorageKey::prefixes().contains(usedPrefix))
        return Result<QString>::failure(
            StorageTexts::invalidMediaPrefix().arg(usedPrefix.left(32)));
    return Result<QString>::success(usedPrefix);
}

} // namespace

void MediaStore::uploadMediaFile(QByteArray bytes, const QString &mimeType, const QString &prefix,
                                 QObject *context, std::function<void(Result<MediaResult>)> done) {
    // Must be read before the bytes are moved into the lambda below.
    const qint64 size = bytes.size();
    storeMedia(mimeType, prefix, size, context, std::move(done),
               [this, bytes = std::move(bytes)](const QString &key, const QString &type,
                                                std::function<void(Result<QString>)> written) {
                   // The lambda is not mutable, so the bytes are passed as a copy; QByteArray
                   // shares its data, so this does not duplicate the content.
                   m_media->write(key, bytes, type, this, std::move(written));
               });
}

void MediaStore::adoptMediaFile(const QString &stagedPath, const QString &mimeType,
                                const QString &prefix, QObject *context,
                                std::function<void(Result<MediaResult>)> done) {
    // The size is measured here, before adopt() takes over the staged file, as the file may no
    // longer be at this path afterwards.
    storeMedia(mimeType, prefix, QFileInfo(stagedPath).size(), context, std::move(done),
               [this, stagedPath](const QString &key, const QString &type,
                                  std::function<void(Result<QString>)> written) {
                   m_media->adopt(key, stagedPath, type, this, std::move(written));
               });
}

// The shared part of both media uploads: it checks the prefix, makes the key, pins it and leaves
// the actual storing to `put`. `put` is called before this method returns and is not kept, so a
// reference to it is enough.
void MediaStore::storeMedia(const QString &mimeType, const QString &prefix, qint64 size,
                            QObject *context, std::function<void(Result<MediaResult>)> done,
                            const std::function<void(const QString &, const QString &,
                                                     std::function<void(Result<QString>)>)> &put) {
    auto call = guarded<Result<MediaResult>>(context, std::move(done));
    const Result<QString> usedPrefix = mediaPrefix(prefix);
    if (!usedPrefix.ok()) {
        // Delayed to the event loop, so that a bad prefix is also answered after the method has
        // returned. Nothing is pinned or written by then.
        QTimer::singleShot(0, this, [call, error = usedPrefix.error()] {
            call(Result<MediaResult>::failure(error));
        });
        return;
    }
    const QString key = StorageKey::generate(usedPrefix.value()).text();
    const QString type = mimeType.isEmpty() ? DefaultMediaType : mimeType;
    // Pinned before the write starts, so there is no moment when the new blob is unprotected. Each
    // path through finishMedia() lifts the pin again.
    m_media->pin({key});
    put(key, type, [this, key, type, size, call](Result<QString> written) {
        finishMedia(key, type, std::move(written), size, call);
    });
}

// Last step of a media upload. Files that are neither video nor audio are answered at once; the
// others wait for the probe, and the pin stays until it has replied. A probe that learns nothing
// does not fail the upload.
void MediaStore::finishMedia(const QString &key, const QString &type, Result<QString> written,
                             qint64 size, const std::function<void(Result<MediaResult>)> &call) {
    if (!written.ok()) {
        m_media->unpin({key});
        return call(Result<MediaResult>::failureOf(written));
    }
    MediaResult result;
    result.url = written.value();
    result.storageKey = key;
    result.bytes = size;
    result.mimeType = type;
    const bool video = type.startsWith(QLatin1String("video/"));
    const bool audio = type.startsWith(QLatin1String("audio/"));
    if (!video && !audio) {
        call(Result<MediaResult>::success(result));
        m_media->unpin({key});
        return;
    }
    m_probe->probe(
        result.url, this, [this, key, result, video, call](MediaProbe::Metadata metadata) mutable {
            // A video always gets a frame size, the fallback one if the probe found none. Audio
            // gets no width or height.
            if (video) {
                const QSize size =
                    metadata.size.value_or(QSize(FallbackVideoWidth, FallbackVideoHeight));
                result.width = size.width();
                result.height = size.height();
            }
            // Stays empty when unknown, and toJson() then leaves the field out.
            result.durationMs = metadata.durationMs;
            call(Result<MediaResult>::success(result));
            m_media->unpin({key});
        });
}

// The fallback is used both for an empty key and for a key that the store's answer does not
// contain, so the caller gets a plain address and never an error.
void MediaStore::resolveImageUrl(const QString &storageKey, const QString &fallback,
                                 QObject *context, std::function<void(QString)> done) {
    auto call = guarded<QString>(context, std::move(done));
    if (storageKey.isEmpty()) {
        QTimer::singleShot(0, this, [call, fallback] { call(fallback); });
        return;
    }
    m_pictures->resolve({storageKey}, this,
                        [storageKey, fallback, call](const QHash<QString, QString> &addresses) {
                            call(addresses.value(storageKey, fallback));
                        });
}

// Works like resolveImageUrl() but asks the media store. Neither method looks at the key's prefix,
// so the caller must choose the right one or use resolveMany(), which sorts the keys itself.
void MediaStore::resolveMediaUrl(const QString &storageKey, const QString &fallback,
                                 QObject *context, std::function<void(QString)> done) {
    auto call = guarded<QString>(context, std::move(done));
    if (storageKey.isEmpty()) {
        QTimer::singleShot(0, this, [call, fallback] { call(fallback); });
        return;
    }
    m_media->resolve({storageKey}, this,
                     [storageKey, fallback, call](const QHash<QString, QString> &addresses) {
                         call(addresses.value(storageKey, fallback));
                     });
}

// Splits the keys by store and asks the two stores one after the other, so `done` runs once with
// both answers merged. For two picture keys and one video key, the picture store is asked for two
// and the media store then for one. There is no fallback here: a caller must expect keys that are
// absent from the result.
void MediaStore::resolveMany(const QStringList &keys, QObject *context,
                             std::function<void(QHash<QString, QString>)> done) {
    auto call = guarded<QHash<QString, QString>>(context, std::move(done));
    QStringList pictureKeys;
    QStringList mediaKeys;
    for (const QString &key : keys)
        (StorageKey::storeOf(key) == StorageKey::Store::Pictures ? pictureKeys : mediaKeys)
            .append(key);
    m_pictures->resolve(
        pictureKeys, this, [this, mediaKeys, call](const QHash<QString, QString> &pictures) {
            m_media->resolve(mediaKeys, this, [pictures, call](QHash<QString, QString> media) {
                media.insert(pictures);
                call(media);
            });
        });
}

void MediaStore::getImageBlob(const QString &key, QObject *context,
                              std::function<void(Result<std::optional<BlobStore::Blob>>)> done) {
    m_pictures->read(key, context, std::move(done));
}

// The caller names the key, and unlike storePicture() nothing is pinned or measured here.
void MediaStore::setImageBlob(const QString &key, QByteArray bytes, const QString &mimeType,
                              QObject *context, std::function<void(Result<QString>)> done) {
    m_pictures->write(key, std::move(bytes), mimeType.isEmpty() ? DefaultPictureType : mimeType,
                      context, std::move(done));
}

void MediaStore::deleteStoredImages(const QStringList &keys, QObject *context,
                                    std::function<void(Result<void>)> done) {
    m_pictures->remove(keys, context, std::move(done));
}

void MediaStore::getMediaBlob(const QString &key, QObject *context,
                              std::function<void(Result<std::optional<BlobStore::Blob>>)> done) {
    m_media->read(key, context, std::move(done));
}

void MediaStore::setMediaBlob(const QString &key, QByteArray bytes, const QString &mimeType,
                              QObject *context, std::function<void(Result<QString>)> done) {
    // As with pictures, only a missing type is filled in, here with the general binary type.
    m_media->write(key, std::move(bytes), mimeType.isEmpty() ? DefaultMediaType : mimeType, context,
                   std::move(done));
}

void MediaStore::deleteStoredMedia(const QStringList &keys, QObject *context,
                                   std::function<void(Result<void>)> done) {
    m_media->remove(keys, context, std::move(done));
}

// Reads without storing anything. The same limits hold as for uploads from an address: data
// addresses and files below the store's directory, anything else fails.
void MediaStore::readAddress(const QString &address, QObject *context,
                             std::function<void(Result<BlobStore::Blob>)> done) {
    auto call = guarded<Result<BlobStore::Blob>>(context, std::move(done));
    offThread<LoadedBytes>(
        this, [address, root = m_directory] { return loadAddress(address, root); },
        [call](LoadedBytes loaded) {
            if (!loaded.bytes.ok())
                return call(Result<BlobStore::Blob>::failureOf(loaded.bytes));
            call(Result<BlobStore::Blob>::success({loaded.bytes.takeValue(), loaded.mimeType}));
        });
}

// Tries the sources in order: an inline "dataUrl", then the blob under the storage key, then the
// "url" field. The first one present is used, so an inline picture is returned without touching
// the store.
void MediaStore::imageToDataUrl(const QJsonObject &reference, QObject *context,
                                std::function<void(Result<QString>)> done) {
    auto call = guarded<Result<QString>>(context, std::move(done));
    const QString dataUrl = reference.value(QStringLiteral("dataUrl")).toString();
    if (!dataUrl.isEmpty()) {
        QTimer::singleShot(0, this, [call, dataUrl] { call(Result<QString>::success(dataUrl)); });
        return;
    }
    const QString key = reference.value(StorageKey::field).toString();
    const QString url = reference.value(QStringLiteral("url")).toString();
    resolveImageUrl(key, url, this, [this, key, call](const QString &address) {
        // An address that is already inline needs no conversion. An empty one means that neither
        // key nor url led anywhere; it is passed on as a success, so callers have to check for
        // empty text.
        if (address.isEmpty() || address.startsWith(QLatin1String("data:")))
            return call(Result<QString>::success(address));
        // Equality shows that the address came from the store and not from the fallback url. The
        // blob is then read by its key, which also gives the type stored with it.
        if (!key.isEmpty() && m_pictures->cachedAddress(key) == address) {
            m_pictures->read(key, this, [call](Result<std::optional<BlobStore::Blob>> blob) {
                // A failed read and a missing blob get the same text, as the caller can use the
                // picture in neither case.
                if (!blob.ok() || !blob.value())
                    return call(Result<QString>::failure(readFailureText()));
                call(Result<QString>::success(
                    DataUrl::fromBytes(blob.value()->bytes, blob.value()->mimeType)));
            });
            return;
        }
        // What is left is an address that does not match the cached one, such as the fallback url.
        // loadAddress() accepts only files below the store's directory, so a web address ends as a
        // read failure here.
        offThread<LoadedBytes>(
            this, [address, root = m_directory] { return loadAddress(address, root); },
            [call](LoadedBytes loaded) {
                if (!loaded.bytes.ok())
                    return call(Result<QString>::failure(readFailureText()));
                call(Result<QString>::success(DataUrl::fromBytes(
                    loaded.bytes.value(),
                    loaded.mimeType.isEmpty() ? DefaultPictureType : loaded.mimeType)));
            });
    });
}
