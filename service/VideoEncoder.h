#pragma once

#include "Result.h"

#include <QSize>
#include <QString>
#include <stop_token>

// Writes the short MP4 videos the video gateway answers with: moving pictures painted for the
// prompt, encoded as H.264 (MPEG-4 Part 2 where FFmpeg has no H.264 encoder), frame by frame
// straight to disk.
namespace VideoEncoder {

struct Order {
    /// Even width and height.
    QSize size;
    int seconds = 5;
    int framesPerSecond = 24;
    QString prompt;
};

/// Writes the video to `path`; gives up, removing nothing, when `stop` is requested.
Result<void> write(const QString &path, const Order &order, const std::stop_token &stop);

} // namespace VideoEncoder
