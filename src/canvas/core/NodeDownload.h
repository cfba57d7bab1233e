#pragma once

#include "CanvasRecords.h"

// The name a node's media is saved under: "canvas-<type>-<node id>.<extension>".
namespace NodeDownload {

/// Video "mp4"; audio by its type (wav, opus, aac, flac, pcm, else mp3); a picture the subtype of
/// its type or of its data address, else "png". Characters of the id that a file name cannot
/// safely hold become "_".
QString fileName(const CanvasNode &node);

} // namespace NodeDownload
