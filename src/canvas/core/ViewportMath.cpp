/*
 * Does the geometry of the board view: it converts between area pixels and world units and derives
 * new viewports for zooming, panning, fitting and resetting. The functions hold no state; an
 * operation takes a viewport and returns a changed copy. A viewport passed in goes through
 * sanitize() and an area through usableArea() before they are used, so a division by k has a
 * divisor of at least MinScale. The operations solve screen = world * k + offset for the offset
 * that keeps a chosen world point at a chosen pixel.
 */
#include "ViewportMath.h"

#include <algorithm>
#include <cmath>

namespace ViewportMath {

namespace {
double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

QSizeF usableArea(QSizeF area) {
    // The negated comparisons also catch NaN, for which every comparison is false. One bad side
    // replaces both, so width and height come from the same source.
    if (!(area.width() > 0) || !(area.height() > 0) || !std::isfinite(area.width()) ||
        !std::isfinite(area.height()))
        return DefaultArea;
    return area;
}
} // namespace

double clampScale(double k) {
    // std::clamp would hand a NaN back unchanged, so it is caught first. Infinities need no such
    // test: they clamp to the nearer limit.
    if (std::isnan(k))
        return 1;
    return std::clamp(k, MinScale, MaxScale);
}

CanvasViewport sanitize(CanvasViewport viewport) {
    viewport.x = finiteOr(viewport.x, 0);
    viewport.y = finiteOr(viewport.y, 0);
    viewport.k = clampScale(viewport.k);
    return viewport;
}

CanvasViewport wheelZoom(const CanvasViewport &viewport, QPointF pointer, double deltaY) {
    const CanvasViewport v = sanitize(viewport);
    const double factor = std::pow(1.1, -finiteOr(deltaY, 0) / 100.0);
    // The scale is clamped before the offsets are derived from it, so at a limit the view stays
    // put instead of drifting. With x = 0, k = 1, pointer x = 200 and deltaY = -100, k becomes 1.1
    // and x becomes 200 - 200 * 1.1 = -20.
    const double k = clampScale(v.k * factor);
    const QPointF world = screenToWorld(v, pointer);
    CanvasViewport next = v;
    next.x = pointer.x() - world.x() * k;
    next.y = pointer.y() - world.y() * k;
    next.k = k;
    return next;
}

CanvasViewport zoomTo(const CanvasViewport &viewport, double scale, QSizeF area) {
    const CanvasViewport v = sanitize(viewport);
    const QSizeF a = usableArea(area);
    const double k = clampScale(scale);
    const double w = a.width();
    const double h = a.height();
    CanvasViewport next = v;
    // (w / 2 - x) / k is the world point under the centre. For w = 1200, x = 500 and k = 1 it is
    // 100, so a scale of 2 gives x = 600 - 200 = 400.
    next.x = w / 2 - (w / 2 - v.x) / v.k * k;
    next.y = h / 2 - (h / 2 - v.y) / v.k * k;
    next.k = k;
    return next;
}

CanvasViewport reset(QSizeF area) {
    const QSizeF a = usableArea(area);
    CanvasViewport next;
    next.x = a.width() / 2;
    next.y = a.height() / 2;
    next.k = 1;
    return next;
}

CanvasViewport resetKeeping(QSizeF area, const QList<QRectF> &content) {
    CanvasViewport origin = reset(area);
    const QRectF shown = visibleWorld(origin, usableArea(area));
    const QRectF *nearest = nullptr;
    double nearestDistance = 0;
    for (const QRectF &box : content) {
        if (overlapsStrictly(box, shown))
            return origin;
        // Distance from the world origin along one axis: boxes at 700..900 and -900..-700 both
        // give 700, and one that spans 0 gives 0.
        const double dx = std::max({0.0, box.left(), -box.right()});
        const double dy = std::max({0.0, box.top(), -box.bottom()});
        const double distance = std::hypot(dx, dy);
        // The strict comparison lets the earlier box win a tie.
        if (!nearest || distance < nearestDistance) {
            nearest = &box;
            nearestDistance = distance;
        }
    }
    return nearest ? centreOn(origin, nearest->center(), area) : origin;
}

CanvasViewport fit(const QRectF &world, QSizeF area, double margin, double maxScale) {
    const QSizeF a = usableArea(area);
    const QRectF box = world.normalized();
    if (!std::isfinite(box.x()) || !std::isfinite(box.y()) || !std::isfinite(box.width()) ||
        !std::isfinite(box.height()))
        return reset(a);
    // A margin never takes more than a quarter of the area on each side.
    const double mx = std::clamp(finiteOr(margin, 0), 0.0, a.width() / 4);
    const double my = std::clamp(finiteOr(margin, 0), 0.0, a.height() / 4);
    // Starts at the largest permitted scale and lets an axis with some extent only lower it. A
    // 2000 x 500 box in 1200 x 720 with margin 60 gives 1080 / 2000 = 0.54 across and 600 / 500 =
    // 1.2 down, so 0.54 is used.
    double k = clampScale(maxScale);
    if (box.width() > 0)
        k = std::min(k, (a.width() - 2 * mx) / box.width());
    if (box.height() > 0)
        k = std::min(k, (a.height() - 2 * my) / box.height());
    CanvasViewport start;
    // A box too large for MinScale stays centred and runs over the edges.
    start.k = clampScale(k);
    return centreOn(start, box.center(), a);
}

CanvasViewport centreOn(const CanvasViewport &viewport, QPointF worldCentre, QSizeF area) {
    CanvasViewport next = sanitize(viewport);
    const QSizeF a = usableArea(area);
    next.x = a.width() / 2 - finiteOr(worldCentre.x(), 0) * next.k;
    next.y = a.height() / 2 - finiteOr(worldCentre.y(), 0) * next.k;
    return next;
}

CanvasViewport panned(const CanvasViewport &start, QPointF delta) {
    CanvasViewport next = sanitize(start);
    // Offsets are pixels, so the delta is added without dividing by k.
    next.x += finiteOr(delta.x(), 0);
    next.y += finiteOr(delta.y(), 0);
    return next;
}

QPointF screenToWorld(const CanvasViewport &viewport, QPointF areaPoint) {
    const CanvasViewport v = sanitize(viewport);
    return {(areaPoint.x() - v.x) / v.k, (areaPoint.y() - v.y) / v.k};
}

QPointF worldToScreen(const CanvasViewport &viewport, QPointF worldPoint) {
    const CanvasViewport v = sanitize(viewport);
    return {worldPoint.x() * v.k + v.x, worldPoint.y() * v.k + v.y};
}

QPointF viewCentre(const CanvasViewport &viewport, QSizeF area) {
    const QSizeF a = usableArea(area);
    return screenToWorld(viewport, {a.width() / 2, a.height() / 2});
}

QRectF visibleWorld(const CanvasViewport &viewport, QSizeF area) {
    const CanvasViewport v = sanitize(viewport);
    const QSizeF a = usableArea(area);
    return {-v.x / v.k, -v.y / v.k, a.width() / v.k, a.height() / v.k};
}

QRectF cullRect(const CanvasViewport &viewport, QSizeF area) {
    // The margin is in world units: 280 covers 14 pixels at k = 0.05 and 1400 at k = 5.
    return visibleWorld(viewport, area).adjusted(-CullMargin, -CullMargin, CullMargin, CullMargin);
}

bool overlapsStrictly(const QRectF &a, const QRectF &b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
           b.top() < a.bottom();
}

double patternCellPixels(double k) {
    return PatternCell * clampScale(k);
}

double dotRadius(double k) {
    return clampScale(k) < 0.12 ? 0.8 : 1.15;
}

} // namespace ViewportMath
