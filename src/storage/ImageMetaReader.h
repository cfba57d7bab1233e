#pragma once

#include <QFuture>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

// Reads a picture's natural size from its address (readImageMeta). The answer comes at the
// first of: size read, reading failed, time limit passed; anything but a size read gives
// 1024 by 1024. Decoding runs off the UI thread.
class ImageMetaReader : public QObject {
    Q_OBJECT
public:
    struct Meta {
        int width = 0;
        int height = 0;
        QString mimeType;
    };
    /// Produces the natural size of the picture at an address; an invalid size means failure.
    using Loader = std::function<QFuture<QSize>(const QString &address)>;

    static constexpr int FallbackSide = 1024;
    static constexpr int DefaultTimeoutMs = 3000;

    explicit ImageMetaReader(Loader loader = {}, int timeoutMs = DefaultTimeoutMs,
                             QObject *parent = nullptr);

    /// `done` runs once on `context`'s thread, never after `context` is destroyed.
    void read(const QString &address, QObject *context, std::function<void(Meta)> done);

    /// Reads data addresses and local file addresses on the thread pool.
    static QFuture<QSize> loadLocal(const QString &address);

private:
    Loader m_loader;
    int m_timeoutMs;
};
