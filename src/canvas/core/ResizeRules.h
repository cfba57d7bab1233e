#pragma once

#include "CanvasRecords.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

// Node sizes: corner resizing with its minimum and aspect lock, the free-aspect switch, and the
// shape an empty picture or video node takes from its output size.
namespace ResizeRules {

inline constexpr double MinWidth = 220;
inline constexpr double MinHeight = 160;

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

/// What a press on a corner records.
struct Start {
    Corner corner = Corner::BottomRight;
    QRectF box;
    bool keepAspect = false;
    double ratio = 1;
};

/// Image nodes without `freeResize`, and every video node, keep their aspect ratio.
bool keepsAspect(const CanvasNode &node);
/// naturalWidth / naturalHeight, falling back to width / height (a height of 0 counts as 1).
double aspectRatio(const CanvasNode &node);
Start begin(const CanvasNode &node, Corner corner);
/// The node's box after the pointer moved by `delta` world units since the press; the opposite
/// corner stays where it was.
QRectF resize(const Start &start, QPointF delta);

/// Switching `freeResize` off on an image node also restores its aspect, keeping its vertical
/// centre; on other types and when switching on only the flag changes.
CanvasNode withFreeResize(CanvasNode node, bool free);

/// The size an empty node of `type` takes for an output size text ("16:9", "1024x768"), or
/// nothing when the text does not start with such a pair.
std::optional<QSizeF> previewSize(NodeKind kind, const QString &sizeText);
/// Applies previewSize to an image or video node without content, keeping its centre.
CanvasNode withShapePreview(CanvasNode node, const QString &sizeText);

} // namespace ResizeRules
