#pragma once

#include <QImage>
#include <QString>

// Reads one picture out of a stored video, off the UI thread, for the node's poster.
namespace VideoFrames {

/// True when frames can be read out of videos here (the decoding libraries are loaded on the
/// first call).
bool available();

/// The first picture of the video in `path`, scaled down to at most `side` pixels on its longer
/// side; a null image when the file is not a video that can be decoded here, or gives no picture
/// within `timeoutMs` or the first few hundred packets.
QImage firstFrame(const QString &path, int side, int timeoutMs = 5000);

} // namespace VideoFrames
