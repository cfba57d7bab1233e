/*
 * Builds the mesh by placing a row of four vertices across the line at each point and joining
 * neighbouring rows with triangles. Lines are appended to a shared mesh, so many can be drawn
 * together.
 */
#include "StrokeMesh.h"

#include <algorithm>
#include <cmath>

namespace StrokeMesh {

void append(Mesh &mesh, const QList<QPointF> &points, double halfWidth, double fringe) {
    if (points.size() < 2)
        return;
    // Indices count from the start of the whole mesh, so this line's begin after the vertices
    // already there.
    const auto base = quint32(mesh.vertices.size());
    const double outer = halfWidth + fringe;
    for (qsizetype i = 0; i < points.size(); ++i) {
        // The normal of the chord through both neighbours: smooth along a sampled curve.
        const QPointF before = points[std::max<qsizetype>(i - 1, 0)];
        const QPointF after = points[std::min(i + 1, points.size() - 1)];
        QPointF direction = after - before;
        const double length = std::hypot(direction.x(), direction.y());
        // Coinciding neighbours have no direction; a fixed one avoids dividing by zero.
        direction = length > 0 ? direction / length : QPointF(1, 0);
        const QPointF normal(-direction.y(), direction.x());
        const QPointF at = points[i];
        const auto vertex = [&](double offset, float alpha) {
            const QPointF p = at + normal * offset;
            mesh.vertices.append({float(p.x()), float(p.y()), alpha});
        };
        vertex(outer, 0);
        vertex(halfWidth, 1);
        vertex(-halfWidth, 1);
        vertex(-outer, 0);
    }
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const quint32 a = base + quint32(i * VerticesPerPoint);
        const quint32 b = a + VerticesPerPoint;
        // With a = 0 and b = 4, the first lane gives triangles 0, 1, 4 and 1, 5, 4.
        for (quint32 lane = 0; lane < VerticesPerPoint - 1; ++lane)
            mesh.indices << a + lane << a + lane + 1 << b + lane << a + lane + 1 << b + lane + 1
                         << b + lane;
    }
}

} // namespace StrokeMesh
