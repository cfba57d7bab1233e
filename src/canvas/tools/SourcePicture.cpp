/*
 * Fetches the encoded bytes behind an image node and turns them into a picture or just its size.
 * load and naturalSize both go through fetchBytes, then hand the bytes to the pixel pool, and the
 * answer returns on the context's thread. Failures travel as a Result with a text for the user,
 * except in naturalSize, which reports an invalid size. decodeBlocking does the actual decoding
 * and enforces the pixel limit.
 */
#include "SourcePicture.h"

#include "ImageToolTexts.h"
#include "MediaStore.h"
#include "OffThread.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

namespace {

using BytesDone = std::function<void(Result<QByteArray>)>;

// Hands `done` the encoded bytes of the node's picture.
void fetchBytes(MediaStore *media, const CanvasNode &node, QObject *context, BytesDone done) {
    // The key wins over the address: when the store has nothing under the key, the answer is a
    // failure and the address is not tried.
    const QString key = node.storageKey();
    const QString address = node.content();
    if (!media || (key.isEmpty() && address.isEmpty())) {
        // Queued, so `done` does not run before this function has returned, and not at all if the
        // context is destroyed first.
        QMetaObject::invokeMethod(
            context, [done] { done(Result<QByteArray>::failure(ImageToolTexts::NoPicture)); },
            Qt::QueuedConnection);
        return;
    }
    if (!key.isEmpty()) {
        media->getImageBlob(key, context, [done](Result<std::optional<BlobStore::Blob>> blob) {
            if (!blob.ok())
                return done(Result<QByteArray>::failureOf(blob));
            if (!blob.value())
                return done(Result<QByteArray>::failure(ImageToolTexts::Gone));
            done(Result<QByteArray>::success(blob.value()->bytes));
        });
        return;
    }
    media->readAddress(address, context, [done](Result<BlobStore::Blob> blob) {
        if (!blob.ok())
            return done(Result<QByteArray>::failure(ImageToolTexts::Unreadable, blob.cause()));
        done(Result<QByteArray>::success(blob.value().bytes));
    });
}

// Counts in units of ten thousand pixels: the limit of 64'000'000 gives 6400.
QString millions() {
    return QString::number(SourcePicture::kMaxToolPixels / 10'000);
}

} // namespace

namespace SourcePicture {

// The product is 64-bit because two int edges can overflow: 60000 x 60000 is 3.6 billion. Exactly
// 8000 x 8000 still passes.
bool withinLimit(QSize size) {
    return size.width() > 0 && size.height() > 0 &&
           qint64(size.width()) * size.height() <= kMaxToolPixels;
}

QString tooLargeText() {
    return ImageToolTexts::TooLargeFormat.arg(millions());
}

QString resultTooLargeText() {
    return ImageToolTexts::ResultTooLargeFormat.arg(millions());
}

Result<QImage> decodeBlocking(const QByteArray &bytes) {
    // Qt's reader has its own allocation guard; it is raised to the size of a picture at the
    // limit, so the refusal below (by pixels, before decoding) is the one that applies.
    static const bool guardRaised = [] {
        // Four bytes per pixel, in megabytes: 256'000'000 / 1048576 is 244, plus 1 for the
        // remainder gives 245. The setting applies to the whole process, and the static
        // initialiser runs once even with several decoding threads.
        const int needed = int(kMaxToolPixels * 4 / (1024 * 1024)) + 1;
        if (QImageReader::allocationLimit() < needed)
            QImageReader::setAllocationLimit(needed);
        return true;
    }();
    Q_UNUSED(guardRaised);
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A reader that cannot tell the size before decoding could allocate anything: refused too.
    if (!size.isValid())
        return Result<QImage>::failure(ImageToolTexts::Unreadable, reader.errorString());
    if (!withinLimit(size))
        return Result<QImage>::failure(tooLargeText());
    QImage image = reader.read();
    if (image.isNull())
        return Result<QImage>::failure(ImageToolTexts::Unreadable, reader.errorString());
    // The header's size is only a claim; the decoded image is measured again.
    if (!withinLimit(image.size()))
        return Result<QImage>::failure(tooLargeText());
    return Result<QImage>::success(std::move(image));
}

void load(MediaStore *media, const CanvasNode &node, QObject *context,
          std::function<void(Result<QImage>)> done) {
    QPointer<QObject> guard(context);
    fetchBytes(media, node, context, [guard, done](Result<QByteArray> bytes) {
        // offThread makes its watcher a child of the context, so a context that is gone must stop
        // the work here.
        if (!guard)
            return;
        if (!bytes.ok())
            return done(Result<QImage>::failureOf(bytes));
        ImageTools::offThread<Result<QImage>>(
            guard, [data = bytes.takeValue()] { return decodeBlocking(data); }, done);
    });
}

// Reads the size without decoding pixels and applies no limit, so an oversized picture still
// reports its dimensions.
void naturalSize(MediaStore *media, const CanvasNode &node, QObject *context,
                 std::function<void(QSize)> done) {
    QPointer<QObject> guard(context);
    fetchBytes(media, node, context, [guard, done](Result<QByteArray> bytes) {
        if (!guard)
            return;
        if (!bytes.ok())
            return done(QSize());
        ImageTools::offThread<QSize>(
            guard,
            [data = bytes.takeValue()]() mutable {
                QBuffer buffer(&data);
                buffer.open(QIODevice::ReadOnly);
                return QImageReader(&buffer).size();
            },
            done);
    });
}

} // namespace SourcePicture
