#pragma once

#include <QSizeF>

// The size of a node made for placed media: scaled down to fit a box, never up.
namespace MediaFit {

inline constexpr QSizeF PictureBox{640, 640};
inline constexpr QSizeF VideoBox{420, 420};

/// (w'·f, h'·f) with w' = max(1, w), h' = max(1, h) and f = min(1, W / w', H / h').
QSizeF fit(QSizeF natural, QSizeF box);

} // namespace MediaFit
