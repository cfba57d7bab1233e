/*
 * Pure functions turn stored node values into boxes, connection curves and text line segments,
 * with no state kept between calls. A box from rect gives the edge midpoints that serve as curve
 * ends; a curve becomes a polyline through tessellate, with segmentsFor suggesting the chord count
 * for a zoom. That polyline is the form distanceToPolyline measures against. textLines works
 * separately, estimating wrapping from character classes instead of font metrics.
 */
#include "NodeGeometry.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace NodeGeometry {

namespace {

bool isWide(QChar c) {
    const char16_t code = c.unicode();
    return (code >= 0x1100 && code <= 0x115f) || code >= 0x2e80 || c.isHighSurrogate();
}

} // namespace

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

QRectF rect(const CanvasNode &node) {
    // finiteOr has to run before the clamp: NaN would pass through std::clamp unchanged, and an
    // infinity becomes 0 rather than the limit.
    const double x = std::clamp(finiteOr(node.position.x(), 0), -MaxCoordinate, MaxCoordinate);
    const double y = std::clamp(finiteOr(node.position.y(), 0), -MaxCoordinate, MaxCoordinate);
    const double w = std::clamp(finiteOr(node.width, 0), 0.0, MaxExtent);
    const double h = std::clamp(finiteOr(node.height, 0), 0.0, MaxExtent);
    return {x, y, w, h};
}

QPointF leftMiddle(const QRectF &box) {
    return {box.left(), box.center().y()};
}

QPointF rightMiddle(const QRectF &box) {
    return {box.right(), box.center().y()};
}

QPointF Curve::at(double t) const {
    const double u = 1 - t;
    return u * u * u * start + 3 * u * u * t * control1 + 3 * u * t * t * control2 +
           t * t * t * end;
}

Curve connectionCurve(QPointF from, QPointF to) {
    // The 50-unit floor keeps the bend visible when the ends are nearly above each other: from x =
    // 0 to x = 40, d is 50 rather than 20, so the controls sit at x = 50 and x = -10.
    const double d = std::max(0.5 * std::fabs(to.x() - from.x()), 50.0);
    return {from, {from.x() + d, from.y()}, {to.x() - d, to.y()}, to};
}

Curve previewCurve(QPointF from, QPointF to) {
    const double d = 0.5 * std::fabs(to.x() - from.x());
    return {from, {from.x() + d, from.y()}, {to.x() - d, to.y()}, to};
}

QList<QPointF> tessellate(const Curve &curve, int segments) {
    segments = std::max(1, segments);
    QList<QPointF> points;
    points.reserve(segments + 1);
    for (int i = 0; i <= segments; ++i)
        points.append(curve.at(double(i) / segments));
    return points;
}

int segmentsFor(const Curve &curve, double k) {
    // The control polygon is never shorter than the curve, so it bounds the chord count.
    const double length = QLineF(curve.start, curve.control1).length() +
                          QLineF(curve.control1, curve.control2).length() +
                          QLineF(curve.control2, curve.end).length();
    // An overflowing length counts as 0 and so yields the minimum of 4 chords; 480 pixels yield
    // 20, and 768 or more yield 32.
    const double pixels = finiteOr(length * k, 0);
    // One chord per 24 pixels looks smooth on curves this gentle and keeps the vertex count of
    // thousands of connections small.
    return int(std::clamp(pixels / 24.0, 4.0, 32.0));
}

double distanceToPolyline(QPointF point, const QList<QPointF> &points) {
    if (points.isEmpty())
        return std::numeric_limits<double>::infinity();
    double best = QLineF(point, points.first()).length();
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1];
        const QPointF ab = points[i] - a;
        const double lengthSquared = QPointF::dotProduct(ab, ab);
        // Repeated points make a zero-length segment; t stays 0 there, which avoids dividing by
        // zero and measures to the point itself.
        double t = 0;
        if (lengthSquared > 0)
            t = std::clamp(QPointF::dotProduct(point - a, ab) / lengthSquared, 0.0, 1.0);
        best = std::min(best, QLineF(point, a + t * ab).length());
    }
    return best;
}

QList<QLineF> textLines(const QRectF &box, const QString &text, double fontSize) {
    QList<QLineF> lines;
    // The 72 units are the left padding of 16 plus the right padding of 56.
    const double width = box.width() - 72;
    const double bottom = box.bottom() - 16;
    if (!(fontSize > 0) || width <= 0 || text.trimmed().isEmpty())
        return lines;
    const double lineHeight = std::max(1.0, std::round(1.65 * fontSize));
    const double left = box.left() + 16;
    double y = box.top() + 32 + lineHeight / 2;
    double x = 0;
    // Ends the line being filled; false once the next one would start below the text area.
    const auto endLine = [&] {
        // An empty line adds no segment but still moves y down, so blank lines leave a gap.
        if (x > 0)
            lines.append(QLineF(left, y, left + x, y));
        y += lineHeight;
        x = 0;
        return y < bottom;
    };
    if (y >= bottom)
        return lines;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            if (!endLine())
                return lines;
            continue;
        }
        // The high surrogate already counted the whole pair as one wide character.
        if (c.isLowSurrogate())
            continue;
        const double advance = isWide(c) ? fontSize : 0.6 * fontSize;
        // Requiring x > 0 lets a character wider than the whole line stand alone instead of
        // wrapping again.
        if (x > 0 && x + advance > width && !endLine())
            return lines;
        // Whitespace at the start of a line takes no width, including after a wrap.
        if (!c.isSpace() || x > 0)
            x += advance;
    }
    // The loop ends lines only at a wrap or newline, so the last one is added here.
    endLine();
    return lines;
}

} // namespace NodeGeometry
