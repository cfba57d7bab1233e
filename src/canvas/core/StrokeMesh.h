#pragma once

#include <QList>
#include <QPointF>

// Triangles for a stroked polyline that look smooth without multisampling: a solid core and, on
// each side, a fringe whose alpha falls from 1 to 0, so the edge is blended over about a pixel
// by any renderer, software OpenGL included.
namespace StrokeMesh {

struct Vertex {
    float x;
    float y;
    /// Coverage: 1 on the core, 0 at the outer edge of the fringe.
    float alpha;
    bool operator==(const Vertex &other) const = default;
};

struct Mesh {
    QList<Vertex> vertices;
    /// Triangles, three indices each, into `vertices`.
    QList<quint32> indices;
};

/// Vertices per point of a line: fringe, core, core, fringe across it.
inline constexpr int VerticesPerPoint = 4;
/// Indices per segment: three quads of two triangles.
inline constexpr int IndicesPerSegment = 18;

/// Adds a line of `points` with a core reaching `halfWidth` to each side and a fringe of
/// `fringe` beyond it. Lines of fewer than two points add nothing. It reserves nothing itself:
/// growing the lists to the exact size on each of thousands of lines copies the mesh each time,
/// so callers appending many lines reserve once for all of them.
void append(Mesh &mesh, const QList<QPointF> &points, double halfWidth, double fringe);

} // namespace StrokeMesh
