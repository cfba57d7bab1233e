/*
 * Turns a chosen file into asset data along one of two routes: a picture is read and decoded on a
 * worker thread and then handed to the picture store, and any other kind is uploaded through the
 * service client. Each call of store puts a new cancel token in place before it picks the route,
 * and the route takes a copy of that token. Both routes end in the done callback, with either the
 * JSON members of the asset or a failure.
 */
#include "AssetIntake.h"

#include "AccountApi.h"
#include "LibraryTexts.h"
#include "MediaStore.h"
#include "StorageKey.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const QString UploadFailedText = LibraryTexts::uploadFailed();

QString unreadableText(const ChosenFile &file, const QString &reason) {
    return LibraryTexts::fileUnreadable().arg(file.name, reason);
}

// The file's bytes when they hold a picture that decodes.
Result<QByteArray> readPicture(const ChosenFile &file) {
    QFile input(file.path);
    if (!input.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(unreadableText(file, input.errorString()));
    QByteArray bytes = input.readAll();
    // readAll returns whatever it got even when reading breaks off midway, so the error state is
    // checked to keep a truncated file from passing as a whole one.
    if (input.error() != QFileDevice::NoError)
        return Result<QByteArray>::failure(unreadableText(file, input.errorString()));
    // Decoding works on the bytes already in memory, so the bytes that were checked are the ones
    // returned, even if the file changes on disk meanwhile.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.read().isNull())
        return Result<QByteArray>::failure(AssetIntake::undecodableText());
    return Result<QByteArray>::success(std::move(bytes));
}

// Keeps a failure without text from reaching the user as a blank message.
QString failureText(const QString &error) {
    return error.isEmpty() ? UploadFailedText : error;
}
} // namespace

AssetIntake::AssetIntake(MediaStore *media, ServiceClient &client, QObject *parent)
    : QObject(parent)
    , m_media(media)
    , m_client(client) {}

QString AssetIntake::undecodableText() {
    return LibraryTexts::pictureFormatUnsupported();
}

void AssetIntake::store(const ChosenFile &file, const QString &kind,
                        std::function<void(Result<QJsonObject>)> done) {
    // A token cancelled earlier would stop this file too, so each call starts with a new one.
    m_cancel = CancelToken();
    if (kind == QLatin1String("image"))
        storePicture(file, std::move(done));
    else
        upload(file, kind, std::move(done));
}

void AssetIntake::cancel() {
    m_cancel.cancel();
}

void AssetIntake::storePicture(const ChosenFile &file,
                               std::function<void(Result<QJsonObject>)> done) {
    // The watcher is a child of this object. If the object is destroyed first, done is not called,
    // though the read already started still runs to its end on its own copy of file.
    auto *watcher = new QFutureWatcher<Result<QByteArray>>(this);
    // This run keeps its own copy because the next store() replaces m_cancel.
    const CancelToken cancel = m_cancel;
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, file, cancel, done = std::move(done)] {
                Result<QByteArray> bytes = watcher->result();
                // The watcher is the sender of the signal being handled, so it may only be deleted
                // once control is back in the event loop.
                watcher->deleteLater();
                // Cancelling does not interrupt the read; it takes effect here, before anything is
                // passed to the picture store.
                if (cancel.isCancelled())
                    return done(Result<QJsonObject>::cancelled());
                if (!bytes.ok())
                    return done(Result<QJsonObject>::failureOf(bytes));
                if (!m_media)
                    return done(Result<QJsonObject>::failure(UploadFailedText));
                m_media->uploadImage(
                    bytes.takeValue(), file.mimeType, false, this,
                    [done](Result<MediaStore::PictureResult> stored) {
                        if (!stored.ok())
                            return done(Result<QJsonObject>::failure(failureText(stored.error())));
                        const MediaStore::PictureResult &picture = stored.value();
                        done(Result<QJsonObject>::success({{"dataUrl", picture.url},
                                                           {StorageKey::field, picture.storageKey},
                                                           {"width", picture.width},
                                                           {"height", picture.height},
                                                           {"bytes", double(picture.bytes)},
                                                           {"mimeType", picture.mimeType}}));
                    });
            });
    // The future is set after finished is connected, so even a very quick read is noticed.
    watcher->setFuture(QtConcurrent::run([file] { return readPicture(file); }));
}

void AssetIntake::upload(const ChosenFile &file, const QString &kind,
                         std::function<void(Result<QJsonObject>)> done) {
    // A file gone since it was chosen fails here rather than as an empty upload.
    if (!QFileInfo(file.path).isReadable()) {
        // The failure is queued so that done runs after store() has returned, as it does on the
        // picture route.
        QMetaObject::invokeMethod(
            this,
            [file, done = std::move(done)] {
                done(Result<QJsonObject>::failure(
                    unreadableText(file, LibraryTexts::fileMissingOrDenied())));
            },
            Qt::QueuedConnection);
        return;
    }
    UploadFile upload;
    upload.fileName = file.name;
    upload.contentType = file.mimeType;
    upload.filePath = file.path;
    TransferHooks hooks;
    hooks.cancel = m_cancel;
    hooks.uploadProgress = [this](qint64 sent, qint64 total) {
        // Skipping a total of zero or less keeps the division defined; 512 of 2048 bytes gives
        // 0.25.
        if (total > 0)
            emit progress(double(sent) / double(total));
    };
    const bool video = kind == QLatin1String("video");
    AccountApi(m_client).uploadFile(
        upload, this,
        [file, video, done = std::move(done)](Result<UploadedFile> uploaded) {
            // Cancellation is tested before failure in general, so it keeps its own result instead
            // of turning into an error text.
            if (uploaded.isCancelled())
                return done(Result<QJsonObject>::cancelled());
            if (!uploaded.ok())
                return done(Result<QJsonObject>::failure(failureText(uploaded.error())));
            const UploadedFile &answer = uploaded.value();
            // A size below 0 in the answer gives way to the local file's size, while 0 is taken as
            // it stands. An empty type gives way to the one derived from the file name.
            QJsonObject data{
                {"url", answer.url},
                {"bytes", double(answer.size >= 0 ? answer.size : file.size)},
                {"mimeType", answer.mimetype.isEmpty() ? file.mimeType : answer.mimetype}};
            // Nothing here measures a video, so its width and height start at 0; audio gets
            // neither member.
            if (video) {
                data.insert("width", 0);
                data.insert("height", 0);
            }
            done(Result<QJsonObject>::success(data));
        },
        hooks);
}
