/*
 * Decodes a picture, paints it scaled onto an opaque white canvas and encodes that canvas as JPEG.
 * A failure to decode and a failure to encode end in the same user-facing text.
 */
#include "ImageCompression.h"

#include "StorageTexts.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <cmath>

QString ImageCompression::unsupportedFormatText() {
    return StorageTexts::pictureFormatUnsupported();
}

// 4096 by 1000 has factor 0.5 and becomes 2048 by 500. For 5000 by 1 the height rounds to 0, so
// the lower bound lifts it to 1.
QSize ImageCompression::targetSize(QSize size) {
    const int longer = std::max(size.width(), size.height());
    const double factor = longer > 0 ? std::min(1.0, double(MaxSide) / longer) : 1.0;
    return {std::max(1, int(std::lround(size.width() * factor))),
            std::max(1, int(std::lround(size.height() * factor)))};
}

Result<ImageCompression::Compressed> ImageCompression::compress(const QByteArray &encoded) {
    QBuffer input;
    input.setData(encoded);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // Applies the stored orientation while decoding, so the size measured below is that of the
    // upright picture.
    reader.setAutoTransform(true);
    QImage decoded = reader.read();
    if (decoded.isNull())
        return Result<Compressed>::failure(unsupportedFormatText());

    const QSize size = targetSize(decoded.size());
    // JPEG has no transparency; see-through areas show the white fill instead.
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size), decoded);
    }
    // Drops the full-size pixels before encoding to keep peak memory down.
    decoded = QImage();

    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    if (!canvas.save(&output, "JPEG", JpegQuality))
        return Result<Compressed>::failure(unsupportedFormatText());
    return Result<Compressed>::success({jpeg, size});
}
