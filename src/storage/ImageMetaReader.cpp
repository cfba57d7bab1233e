/*
 * Finds a picture's size through a replaceable loader and races that loader against a timer. Both
 * outcomes go through one shared settle step, which lets the first through and ignores the other.
 * The built-in loader handles data and local file addresses on the thread pool.
 */
#include "ImageMetaReader.h"

#include "DataUrl.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace {
QSize readSize(const QString &address) {
    if (address.startsWith(QLatin1String("data:"))) {
        const DataUrl::File file = DataUrl::toFile(address);
        QBuffer buffer;
        buffer.setData(file.bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        // Data addresses are decoded in full, and a failed decode yields an empty size.
        return reader.read().size();
    }
    const QUrl url(address);
    // An address that is not a local file gives an invalid size, which the caller turns into the
    // fallback.
    if (!url.isLocalFile())
        return {};
    QImageReader reader(url.toLocalFile());
    reader.setAutoTransform(true);
    // The header usually names the size; decoding is the fallback for formats that do not.
    const QSize size = reader.size();
    return size.isValid() ? size : reader.read().size();
}
} // namespace

ImageMetaReader::ImageMetaReader(Loader loader, int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_loader(loader ? std::move(loader) : Loader(&ImageMetaReader::loadLocal))
    , m_timeoutMs(timeoutMs) {}

QFuture<QSize> ImageMetaReader::loadLocal(const QString &address) {
    return QtConcurrent::run([address] { return readSize(address); });
}

void ImageMetaReader::read(const QString &address, QObject *context,
                           std::function<void(Meta)> done) {
    const QString mimeType = DataUrl::mimeType(address).value_or(QStringLiteral("image/png"));
    struct Pending {
        bool settled = false;
        std::function<void(Meta)> done;
    };
    // The finish and timeout handlers each hold a copy of settle, so the settled flag must live in
    // shared state for one to see the other's answer.
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    QPointer<QObject> guard(context);
    // A guard is null both for a destroyed context and for none given; this flag tells them apart,
    // so a call without a context still gets its answer.
    const bool hasContext = context != nullptr;
    auto settle = [pending, guard, hasContext, mimeType](QSize size) {
        if (pending->settled || (hasContext && !guard))
            return;
        pending->settled = true;
        Meta meta;
        // Each side falls back separately: an invalid size of -1 by -1 becomes 1024 by 1024.
        meta.width = size.width() > 0 ? size.width() : FallbackSide;
        meta.height = size.height() > 0 ? size.height() : FallbackSide;
        meta.mimeType = mimeType;
        pending->done(meta);
    };

    auto *watcher = new QFutureWatcher<QSize>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, settle] {
        const QFuture<QSize> future = watcher->future();
        // A cancelled or empty future holds no result, and asking it for one is not allowed, so
        // the count is checked first.
        settle(future.isValid() && future.resultCount() > 0 ? future.result() : QSize());
        watcher->deleteLater();
    });
    // As a child of the watcher, the timer is deleted with it once the size arrives.
    auto *timer = new QTimer(watcher);
    timer->setSingleShot(true);
    // A timeout does not cancel the loader; its work may run on, but its result is no longer used.
    connect(timer, &QTimer::timeout, this, [settle, watcher] {
        settle(QSize());
        watcher->deleteLater();
    });
    timer->start(m_timeoutMs);
    // The future is set after the handlers are connected, so a quick finish is not missed.
    watcher->setFuture(m_loader(address));
}
