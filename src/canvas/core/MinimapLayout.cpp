/*
 * Computes a uniform scale and a centring offset that fit the board into the minimap, then uses
 * them in both directions. The forward mapping enlarges small rectangles to a minimum size, so
 * toWorld inverts positions but not sizes.
 */
#include "MinimapLayout.h"

#include <algorithm>
#include <cmath>

MinimapLayout MinimapLayout::fit(const QList<QRectF> &boxes) {
    // Without boxes the member defaults apply: a 1000 x 1000 world at 160 / 1000 = 0.16, centred
    // by (240 - 160) / 2 = 40.
    if (boxes.isEmpty())
        return {};
    QRectF bounds = boxes.first();
    for (const QRectF &box : boxes)
        bounds = bounds.united(box);
    MinimapLayout layout;
    layout.world = bounds.adjusted(-Margin, -Margin, Margin, Margin);
    // The margin adds 1000 to both dimensions, so even a single zero-sized box leaves a non-zero
    // divisor.
    layout.scale = std::min(Width / layout.world.width(), Height / layout.world.height());
    layout.offset = {(Width - layout.world.width() * layout.scale) / 2,
                     (Height - layout.world.height() * layout.scale) / 2};
    return layout;
}

QRectF MinimapLayout::map(const QRectF &box, double minimum) const {
    return {(box.x() - world.x()) * scale + offset.x(), (box.y() - world.y()) * scale + offset.y(),
            std::max(minimum, box.width() * scale), std::max(minimum, box.height() * scale)};
}

QRectF MinimapLayout::mapNode(const QRectF &box) const {
    return map(box, 2);
}

QRectF MinimapLayout::mapView(const QRectF &visibleWorld) const {
    return map(visibleWorld, 4);
}

QPointF MinimapLayout::toWorld(QPointF minimapPoint) const {
    return {(minimapPoint.x() - offset.x()) / scale + world.x(),
            (minimapPoint.y() - offset.y()) / scale + world.y()};
}
