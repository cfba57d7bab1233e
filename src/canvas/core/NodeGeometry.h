#pragma once

#include "CanvasRecords.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>

// Where a node and its connections are in world units. Stored boards may hold any numbers:
// everything here turns non-finite or absurd values into a box that can be drawn and hit.
namespace NodeGeometry {

/// Coordinates beyond this are pulled back; no real board reaches it.
inline constexpr double MaxCoordinate = 1e7;
/// The largest width or height a node is drawn with.
inline constexpr double MaxExtent = 1e6;

/// The node's box, with non-finite values read as 0 and everything clamped to drawable ranges.
QRectF rect(const CanvasNode &node);
/// The same sanitising for any one number.
double finiteOr(double value, double fallback);

/// Middle of the left edge (input port, connection end) and of the right edge (output port,
/// connection start).
QPointF leftMiddle(const QRectF &box);
QPointF rightMiddle(const QRectF &box);

/// A cubic curve with horizontal tangents at both ends.
struct Curve {
    QPointF start;
    QPointF control1;
    QPointF control2;
    QPointF end;

    QPointF at(double t) const;
    bool operator==(const Curve &other) const = default;
};

/// A drawn connection from `from` (source right-middle) to `to` (target left-middle): control
/// offset max(0.5·|Δx|, 50).
Curve connectionCurve(QPointF from, QPointF to);
/// The dashed preview while a connection is drawn: control offset 0.5·|Δx|.
Curve previewCurve(QPointF from, QPointF to);

/// Points along the curve, `segments` chords (at least 1), both ends included.
QList<QPointF> tessellate(const Curve &curve, int segments);
/// Enough chords for the curve to look smooth when shown at scale `k`.
int segmentsFor(const Curve &curve, double k);
/// Shortest distance from `point` to the polyline.
double distanceToPolyline(QPointF point, const QList<QPointF> &points);

/// The lines a text node's text fills, one per wrapped line at the height of its middle, in
/// world units: as the node lays it out (padding 32 top, 16 left and bottom, 56 right, line
/// height 1.65 × font size), with wide characters one font size across and others 0.6.
QList<QLineF> textLines(const QRectF &box, const QString &text, double fontSize);

} // namespace NodeGeometry
