#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

// Where a new node goes so that it covers no other: its wanted spot when that is free, else the
// free spot nearest to it.
namespace NodePlacement {

/// World units kept free between a placed node and its neighbours.
inline constexpr double Gap = 24;

/// The top-left corner for a box of `wanted`'s size: `wanted`'s own when it overlaps none of
/// `taken` (each grown by the gap), else the nearest corner that does. Candidates line up with
/// the edges of the nearby boxes, so the box lands flush beside a neighbour rather than on a
/// grid; when no candidate is free it goes right of everything.
QPointF freeSpot(const QRectF &wanted, const QList<QRectF> &taken);

} // namespace NodePlacement
