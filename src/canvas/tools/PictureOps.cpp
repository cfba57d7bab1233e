/*
 * Computes crop regions, split grids and upscale sizes, and does the matching pixel work. Geometry
 * is kept apart from drawing: crop cuts what cropRegion returns, while upscale draws at whatever
 * size it is given, such as one from upscaleSize. The target list and its 4096 cap steer the
 * default choice, the size calculation and the check whether upscaling is possible.
 */
#include "PictureOps.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace PictureOps {

namespace {
constexpr int kMaxTarget = 4096;
} // namespace

// The origin is clamped first so that at least one pixel remains for the extent. At width 100, x =
// 1.0 gives x0 = 99 and a width of 1; a width of 0.333 rounds up to 34. An empty size counts as 1
// x 1, which keeps the clamp bounds in order.
QRect cropRegion(const QRectF &fraction, QSize natural) {
    const int width = std::max(1, natural.width());
    const int height = std::max(1, natural.height());
    const int x0 = std::clamp(int(std::floor(fraction.x() * width)), 0, width - 1);
    const int y0 = std::clamp(int(std::floor(fraction.y() * height)), 0, height - 1);
    const int w = std::clamp(int(std::ceil(fraction.width() * width)), 1, width - x0);
    const int h = std::clamp(int(std::ceil(fraction.height() * height)), 1, height - y0);
    return {x0, y0, w, h};
}

QImage crop(const QImage &picture, const QRectF &fraction) {
    return picture.copy(cropRegion(fraction, picture.size()));
}

// Neighbours share the same computed edge, so there are no gaps or overlaps: width 10 in 3 columns
// has edges 0, 3, 6, 10. The products are 64-bit to avoid overflow. Rows and columns must be above
// zero; with more columns than pixels, some tiles are empty.
QRect tileRect(QSize natural, int rows, int columns, int row, int column) {
    const qint64 width = natural.width();
    const qint64 height = natural.height();
    const int y0 = int(row * height / rows);
    const int y1 = int((row + 1) * height / rows);
    const int x0 = int(column * width / columns);
    const int x1 = int((column + 1) * width / columns);
    return {x0, y0, x1 - x0, y1 - y0};
}

QList<QRect> tiles(QSize natural, int rows, int columns) {
    QList<QRect> all;
    all.reserve(qsizetype(rows) * columns);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            all.append(tileRect(natural, rows, columns, row, column));
    }
    return all;
}

Algorithm algorithmFromText(const QString &text) {
    if (text == QLatin1String("bilinear"))
        return Algorithm::Bilinear;
    if (text == QLatin1String("nearest"))
        return Algorithm::Nearest;
    return Algorithm::High;
}

const QList<int> &targets() {
    static const QList<int> all{1024, 2048, kMaxTarget};
    return all;
}

// Relies on targets() being ascending. The comparison is strict: a long edge of 1024 yields 2048.
int defaultTarget(QSize natural) {
    const int longEdge = std::max(natural.width(), natural.height());
    for (int target : targets()) {
        if (target > longEdge)
            return target;
    }
    return kMaxTarget;
}

// One factor for both edges keeps the proportions: 1500 x 1000 at target 2048 becomes 2048 x 1365.
// The lower bound of 1 keeps a very thin picture from rounding to nothing.
QSize upscaleSize(QSize natural, int target) {
    const double factor = double(std::min(kMaxTarget, std::max(1, target))) /
                          std::max({1, natural.width(), natural.height()});
    return {std::max(1, int(std::lround(natural.width() * factor))),
            std::max(1, int(std::lround(natural.height() * factor)))};
}

bool canUpscale(QSize natural, int target) {
    const int longEdge = std::max(natural.width(), natural.height());
    return longEdge < target && target <= kMaxTarget;
}

QImage upscale(const QImage &picture, QSize output, Algorithm algorithm) {
    if (algorithm == Algorithm::Nearest)
        return picture.scaled(output, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Premultiplied colour keeps the hidden colour of transparent pixels from bleeding into edges
    // during smoothing.
    const QImage::Format format =
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (algorithm == Algorithm::Bilinear) {
        QImage result(output, format);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        // Source mode writes the picture's alpha as it is instead of blending it with the fill.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(), output), picture);
        return result;
    }
    // Each smoothing pass covers at most a factor of two before the final one.
    QImage current = picture.convertToFormat(format);
    // For 500 x 500 to 4096 x 4096 the loop passes 1000, 2000 and 4000, then the last step scales
    // by 1.024.
    while (current.width() * 2 < output.width() && current.height() * 2 < output.height())
        current =
            current.scaled(current.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return current.scaled(output, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray encodePng(const QImage &picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(picture);
    return bytes;
}

} // namespace PictureOps
