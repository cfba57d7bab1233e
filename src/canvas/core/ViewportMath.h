#pragma once

#include "CanvasRecords.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The view onto the unbounded board: a world point (wx, wy) is shown at canvas-area pixel
// (wx·k + x, wy·k + y). Every operation keeps k within [0.05, 5].
namespace ViewportMath {

inline constexpr double MinScale = 0.05;
inline constexpr double MaxScale = 5;
/// World units drawn around the visible area, whatever the zoom.
inline constexpr double CullMargin = 280;
/// World size of one background cell.
inline constexpr double PatternCell = 48;
/// The canvas area before it is first measured.
inline constexpr QSizeF DefaultArea{1200, 720};

/// k clamped to [0.05, 5]; a k that is not a number becomes 1.
double clampScale(double k);
/// Non-finite offsets become 0, the scale is clamped.
CanvasViewport sanitize(CanvasViewport viewport);

/// Wheel zoom anchored at `pointer` (canvas-area pixels): factor 1.1^(−deltaY/100).
CanvasViewport wheelZoom(const CanvasViewport &viewport, QPointF pointer, double deltaY);
/// Zoom to `scale` keeping the world point under the centre of the area fixed.
CanvasViewport zoomTo(const CanvasViewport &viewport, double scale, QSizeF area);
/// World origin at the centre of the area, 100 %.
CanvasViewport reset(QSizeF area);
/// The reset view, unless it would show none of `content` (world boxes of the nodes): then 100 %
/// centred on the box nearest to the world origin, so the board never looks empty.
CanvasViewport resetKeeping(QSizeF area, const QList<QRectF> &content);
/// `world` centred in the area with `margin` pixels left free on every side, at the largest
/// scale up to `maxScale`; an empty rectangle only centres. Margins wider than the area shrink.
CanvasViewport fit(const QRectF &world, QSizeF area, double margin, double maxScale);
/// Keep k and bring `worldCentre` to the centre of the area.
CanvasViewport centreOn(const CanvasViewport &viewport, QPointF worldCentre, QSizeF area);
/// Pan so that the viewport is `start` moved by `delta` pixels.
CanvasViewport panned(const CanvasViewport &start, QPointF delta);

QPointF screenToWorld(const CanvasViewport &viewport, QPointF areaPoint);
QPointF worldToScreen(const CanvasViewport &viewport, QPointF worldPoint);
/// The world point under the centre of the area.
QPointF viewCentre(const CanvasViewport &viewport, QSizeF area);
/// The visible world rectangle (−x/k, −y/k, w/k, h/k).
QRectF visibleWorld(const CanvasViewport &viewport, QSizeF area);
/// The visible world rectangle grown by the 280-unit margin: nodes overlapping it are drawn.
QRectF cullRect(const CanvasViewport &viewport, QSizeF area);
/// Overlap with positive area; touching edges do not count.
bool overlapsStrictly(const QRectF &a, const QRectF &b);

/// Background cell size in pixels, 48·k.
double patternCellPixels(double k);
/// Radius of a background dot in pixels: 0.8 below k = 0.12, 1.15 from there on.
double dotRadius(double k);

} // namespace ViewportMath
