#pragma once

#include "CanvasRecords.h"
#include "Result.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <functional>

class MediaStore;

// The picture behind an image node, read for the image tools. The picture comes from the node's
// storage key in the media store, else from its data address, else from a file address inside
// the store's folder; no other local file is ever read. Decoding runs off the UI thread and the
// answer arrives on `context`'s thread, never after `context` is destroyed.
namespace SourcePicture {

/// Pictures (sources and results) above this many pixels are refused before any pixel of them
/// is allocated.
inline constexpr qint64 kMaxToolPixels = 64'000'000;

/// True when a picture of `size` may be held by the tools.
bool withinLimit(QSize size);
/// The refusal of a source picture above the limit.
QString tooLargeText();
/// The refusal of a result above the limit.
QString resultTooLargeText();

/// Decodes encoded picture bytes, refusing what does not decode and what is above the limit
/// (checked from the header, before decoding). Blocking: call it off the UI thread.
Result<QImage> decodeBlocking(const QByteArray &bytes);

/// Decodes the node's picture.
void load(MediaStore *media, const CanvasNode &node, QObject *context,
          std::function<void(Result<QImage>)> done);

/// The node picture's natural size from its header; an invalid size when it cannot be read.
void naturalSize(MediaStore *media, const CanvasNode &node, QObject *context,
                 std::function<void(QSize)> done);

} // namespace SourcePicture
