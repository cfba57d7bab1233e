#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

// The pixel work of crop, split and upscale. Pure functions over pictures and sizes: no store,
// no board, no window, safe to run on any thread.
namespace PictureOps {

/// The region of a natural picture that a crop rectangle of fractions cuts:
/// floor(x · W), floor(y · H), ceil(width · W), ceil(height · H), at least 1 x 1, inside the
/// picture.
QRect cropRegion(const QRectF &fraction, QSize natural);
/// The picture cut to cropRegion() (an exact copy of its pixels).
QImage crop(const QImage &picture, const QRectF &fraction);

/// Tile (row, column) of a rows x columns split: floor(r · H / rows) to floor((r + 1) · H / rows)
/// and likewise across, so the tiles cover the picture exactly and the remainder pixels spread.
QRect tileRect(QSize natural, int rows, int columns, int row, int column);
/// Every tile, row by row.
QList<QRect> tiles(QSize natural, int rows, int columns);

enum class Algorithm { High, Bilinear, Nearest };
/// "high", "bilinear" or "nearest"; anything else is "high".
Algorithm algorithmFromText(const QString &text);

/// The upscale targets in the order the dialog offers them (1024, 2048, 4096).
const QList<int> &targets();
/// The first target larger than the long edge of `natural`, else 4096.
int defaultTarget(QSize natural);
/// The output size for target `target`: f = min(4096, max(1, target)) / max(1, W, H).
QSize upscaleSize(QSize natural, int target);
/// Upscaling makes sense: the long edge L < target ≤ 4096.
bool canUpscale(QSize natural, int target);
/// `picture` drawn at `output`: "high" doubles with smooth scaling while twice the current size
/// stays below the output in both directions, then scales smoothly to the output; "bilinear"
/// draws once with bilinear filtering; "nearest" draws once without smoothing.
QImage upscale(const QImage &picture, QSize output, Algorithm algorithm);

/// The picture as PNG bytes.
QByteArray encodePng(const QImage &picture);

} // namespace PictureOps
