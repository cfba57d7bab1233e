#pragma once

#include <QList>
#include <QSGGeometry>
#include <QSGNode>

// A large vertex-coloured mesh drawn as pieces of about PieceVertices vertices, each with a
// material of its own so that no two pieces share a batch. Qt Quick's renderer keeps the batches
// it recycles with the largest vertex buffer each one ever held and hands them out in a new order
// at each rebuild, so one mesh of a hundred thousand vertices ends up enlarging a dozen pooled
// batches to its size; pieces keep every such buffer small. Pieces are drawn unbatched: their
// vertices stay uploaded while only the transform above them changes.
class MeshPieces : public QSGNode {
public:
    static constexpr int PieceVertices = 4096;

    /// Unindexed vertices, cut only between groups of `group` (2 for lines, 3 for triangles).
    void setVertices(QSGGeometry::DrawingMode mode,
                     const QList<QSGGeometry::ColoredPoint2D> &vertices, int group);
    /// Piece `index`, made if missing, allocated for these counts and marked changed; the caller
    /// fills it, then calls keep() with the number of pieces used.
    QSGGeometry *piece(int index, QSGGeometry::DrawingMode mode, int vertices, int indices = 0);
    /// Empties the pieces from `count` on.
    void keep(int count);
    void clear() { keep(0); }
    /// Whether the pieces blend with what lies under them (the default). A mesh of opaque colours
    /// only can draw unblended, in the renderer's opaque pass: front to back, so that the software
    /// rasteriser neither reads the pixels under it nor shades those it covers.
    void setBlended(bool blended);

private:
    bool m_blended = true;
};
