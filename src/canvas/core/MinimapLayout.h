#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// How the 240 x 160 minimap shows the board: the world bounds (all nodes grown by 500 units),
// the scale that fits them, and the mapping both ways.
struct MinimapLayout {
    static constexpr double Width = 240;
    static constexpr double Height = 160;
    static constexpr double Margin = 500;

    QRectF world{-500, -500, 1000, 1000};
    double scale = 0.16;
    QPointF offset{40, 0};

    /// Bounds of `boxes` (every node, hidden group members included) grown by the margin.
    static MinimapLayout fit(const QList<QRectF> &boxes);

    /// A node's rectangle on the minimap, at least 2 x 2 pixels.
    QRectF mapNode(const QRectF &box) const;
    /// The visible world rectangle on the minimap, at least 4 x 4 pixels.
    QRectF mapView(const QRectF &visibleWorld) const;
    /// The world point under a minimap pixel.
    QPointF toWorld(QPointF minimapPoint) const;

private:
    QRectF map(const QRectF &box, double minimum) const;
};
