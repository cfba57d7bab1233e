#pragma once

#include "CanvasRecords.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>

// The miniature of a board on its card in the board list: every shown node as a rounded
// rectangle in its type's colour, pictures drawn into their nodes. Pure drawing, safe on any
// thread; the list hands it the stored nodes and the picture files it may read.
namespace BoardPreview {

/// Pixels kept free around the drawing.
inline constexpr double Padding = 8;
/// Pictures drawn per preview at most (the largest ones); the rest stay coloured boxes.
inline constexpr int MaxPictures = 24;
/// Inline pictures larger than this are not decoded for a preview.
inline constexpr qint64 MaxInlineBytes = 8 * 1024 * 1024;

/// At most a quarter of the world size, so a lone node stays a small box.
inline constexpr double MaxScale = 0.25;

/// Where the boxes go in an image of `size`: their bounds fitted in with the padding and
/// centred, at most at MaxScale.
QList<QRectF> layout(const QList<QRectF> &boxes, QSizeF size);

/// The preview image (premultiplied ARGB, transparent around the nodes). `pictureFiles` maps a
/// node id to the local file of its picture; inline pictures (data addresses) are decoded from
/// the node itself. Hidden image-group members are left out.
QImage render(const QList<CanvasNode> &nodes, const QHash<QString, QString> &pictureFiles,
              QSize size, bool dark);

} // namespace BoardPreview
