/*
 * Finds a position for a new box by testing the wanted spot first and then corners lined up with
 * the edges of nearby boxes, nearest first. Obstacles are grown by the gap beforehand, so the
 * later steps only test for plain overlap. If every candidate is blocked, the box goes to the
 * right of all obstacles.
 */
#include "NodePlacement.h"

#include <algorithm>
#include <cmath>

namespace NodePlacement {

namespace {

/// Boxes that decide the candidates: the nearest ones. The search keeps its cost bounded on
/// crowded boards; every candidate is still checked against all boxes.
constexpr qsizetype NearestConsidered = 48;

bool finite(const QRectF &box) {
    return std::isfinite(box.x()) && std::isfinite(box.y()) && std::isfinite(box.width()) &&
           std::isfinite(box.height());
}

QRectF grown(const QRectF &box) {
    return box.adjusted(-Gap, -Gap, Gap, Gap);
}

// The comparisons are strict, so boxes that merely share an edge do not overlap. Candidates flush
// with a grown box depend on this.
bool overlaps(const QRectF &a, const QRectF &b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
           b.top() < a.bottom();
}

// Zero when the boxes touch or overlap; otherwise the straight distance between their nearest
// edges or corners.
double distanceBetween(const QRectF &a, const QRectF &b) {
    const double dx = std::max({0.0, a.left() - b.right(), b.left() - a.right()});
    const double dy = std::max({0.0, a.top() - b.bottom(), b.top() - a.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

QPointF freeSpot(const QRectF &wanted, const QList<QRectF> &taken) {
    if (!finite(wanted))
        return wanted.topLeft();
    QList<QRectF> blocking;
    blocking.reserve(taken.size());
    // Boxes with non-finite or negative sizes are ignored as obstacles, since comparisons and
    // sorting need ordinary numbers.
    for (const QRectF &box : taken)
        if (finite(box) && box.width() >= 0 && box.height() >= 0)
            blocking.append(grown(box.normalized()));
    const auto isFree = [&](const QRectF &spot) {
        return std::none_of(blocking.cbegin(), blocking.cend(),
                            [&](const QRectF &box) { return overlaps(spot, box); });
    };
    if (isFree(wanted))
        return wanted.topLeft();

    std::ranges::sort(blocking, {},
                      [&](const QRectF &box) { return distanceBetween(box, wanted); });
    const qsizetype considered = std::min(blocking.size(), NearestConsidered);
    // The nearest free spot has each coordinate either where it was wanted or flush with an edge
    // of a box in the way.
    QList<double> xs{wanted.left()};
    QList<double> ys{wanted.top()};
    for (qsizetype i = 0; i < considered; ++i) {
        const QRectF &box = blocking.at(i);
        // A box from x 50 to 150 is grown to 26 to 174; for a wanted width of 100 it offers x 174
        // on its right and x -74 on its left.
        xs << box.right() << box.left() - wanted.width();
        ys << box.bottom() << box.top() - wanted.height();
    }
    struct Candidate {
        double distance;
        QPointF corner;
    };
    // The 48-box limit gives at most 97 values per axis, so there are at most 9409 pairs to sort.
    QList<Candidate> candidates;
    candidates.reserve(xs.size() * ys.size());
    for (double x : xs)
        for (double y : ys)
            candidates.append({std::hypot(x - wanted.left(), y - wanted.top()), QPointF(x, y)});
    std::ranges::sort(candidates, {}, &Candidate::distance);
    for (const Candidate &candidate : candidates)
        if (isFree(QRectF(candidate.corner, wanted.size())))
            return candidate.corner;

    // Starting at the rightmost grown edge cannot overlap any obstacle, including those left out
    // of the candidates.
    double right = wanted.left();
    for (const QRectF &box : blocking)
        right = std::max(right, box.right());
    return {right, wanted.top()};
}

} // namespace NodePlacement
