#pragma once

#include "Result.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Paints the pictures the generation gateway answers with: real pictures of the asked size
// whose colours and composition follow from the prompt, with the prompt written in. Safe to
// call from several threads at once.
namespace PicturePainter {

/// Largest picture the service decodes: more than any allowed output (3840 x 2160).
constexpr qint64 kMaximumDecodedPixels = 40LL * 1000 * 1000;

/// A new picture for `prompt`; `variant` tells the pictures of one request apart and
/// `time` (0 to 1) moves the composition for the frames of a video.
QImage generate(const QString &prompt, QSize size, int variant, double time = 0);

/// `reference` re-painted for `prompt` at `size`: tinted and re-framed as a whole, and where
/// `mask` is transparent (the region to change) painted over with new content. `extras` are
/// further references, shown as insets. A null mask changes the whole picture alike.
QImage edit(const QImage &reference, const QImage &mask, const QList<QImage> &extras,
            const QString &prompt, QSize size, int variant);

/// Decodes PNG, JPEG, WebP or GIF bytes, refusing anything else and anything larger than
/// kMaximumDecodedPixels before decoding it.
Result<QImage> decode(const QByteArray &bytes);
/// The bytes of an inline "data:image/…;base64," address; `mimeType` gets its type.
Result<QByteArray> dataUrlBytes(const QString &address, QString *mimeType = nullptr);

/// The picture as PNG bytes.
QByteArray png(const QImage &image);

/// The main colours of a picture in words, most covering first: "蓝色、白色".
QString colourWords(const QImage &image);

} // namespace PicturePainter
