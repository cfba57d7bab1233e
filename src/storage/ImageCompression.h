#pragma once

#include "Result.h"

#include <QByteArray>
#include <QSize>

// Shrinks a picture for the canvas and the workbenches: at most 2048 pixels on the longer side,
// drawn on white and encoded as JPEG at quality 0.85. Blocking: call it off the UI thread.
class ImageCompression {
public:
    static constexpr int MaxSide = 2048;
    static constexpr int JpegQuality = 85;

    struct Compressed {
        QByteArray bytes;
        QSize size;
    };

    static Result<Compressed> compress(const QByteArray &encoded);
    /// The size a picture of `size` is scaled to: factor min(1, 2048 / longer side), rounded,
    /// at least 1 by 1.
    static QSize targetSize(QSize size);
    /// The text shown when a picture cannot be decoded or encoded.
    static QString unsupportedFormatText();
};
