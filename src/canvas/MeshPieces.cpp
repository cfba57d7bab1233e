/*
 * Slices a coloured vertex list over child geometry nodes and reuses those nodes for the next
 * mesh. setVertices() gets a buffer from piece() for each slice, copies the vertices in and ends
 * with keep(), which blanks what a longer earlier mesh left behind. Children are appended and not
 * removed here, so a piece's index stays its position among them.
 */
#include "MeshPieces.h"

#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>
#include <algorithm>
#include <functional>

namespace {

// Equal only to itself: the renderer never puts two pieces in one batch.
class PieceMaterial : public QSGVertexColorMaterial {
public:
    PieceMaterial() { setFlag(NoBatching); }
    int compare(const QSGMaterial *other) const override {
        // std::less gives unrelated pointers a consistent order, which the plain < operator does
        // not promise.
        return this == other ? 0 : (std::less<const QSGMaterial *>()(this, other) ? -1 : 1);
    }
};

} // namespace

void MeshPieces::setVertices(QSGGeometry::DrawingMode mode,
                             const QList<QSGGeometry::ColoredPoint2D> &vertices, int group) {
    // Rounds the piece size down to whole groups: 4096 / 6 * 6 gives 4092, so no group straddles
    // two pieces. The max keeps the step at one group when a group exceeds 4096, as a step of 0
    // would loop for ever. `group` must not be 0.
    const qsizetype step = std::max<qsizetype>(PieceVertices / group * group, group);
    int pieces = 0;
    for (qsizetype from = 0; from < vertices.size(); from += step) {
        const int count = int(std::min(step, vertices.size() - from));
        QSGGeometry *geometry = piece(pieces++, mode, count);
        std::copy_n(vertices.cbegin() + from, count, geometry->vertexDataAsColoredPoint2D());
    }
    keep(pieces);
}

QSGGeometry *MeshPieces::piece(int index, QSGGeometry::DrawingMode mode, int vertices,
                               int indices) {
    while (childCount() <= index) {
        auto *node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0,
                                         QSGGeometry::UnsignedIntType);
        geometry->setLineWidth(1);
        node->setGeometry(geometry);
        auto *material = new PieceMaterial;
        // setBlended() reaches existing children only, so a new piece takes the current setting
        // here.
        material->setFlag(QSGMaterial::Blending, m_blended);
        node->setMaterial(material);
        node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial | QSGNode::OwnedByParent);
        appendChildNode(node);
    }
    auto *node = static_cast<QSGGeometryNode *>(childAtIndex(index));
    QSGGeometry *geometry = node->geometry();
    geometry->setDrawingMode(mode);
    geometry->allocate(vertices, indices);
    node->markDirty(QSGNode::DirtyGeometry);
    return geometry;
}

void MeshPieces::keep(int count) {
    // Pieces past the end are emptied, not removed: the renderer skips empty geometry, while
    // removing a node makes it rebuild every batch.
    int index = 0;
    for (QSGNode *child = firstChild(); child; child = child->nextSibling(), ++index) {
        auto *node = static_cast<QSGGeometryNode *>(child);
        // Skipping pieces that are already empty spares the renderer a needless geometry update.
        if (index >= count && node->geometry()->vertexCount() > 0) {
            node->geometry()->allocate(0, 0);
            node->markDirty(QSGNode::DirtyGeometry);
        }
    }
}

void MeshPieces::setBlended(bool blended) {
    if (blended == m_blended)
        return;
    m_blended = blended;
    for (QSGNode *child = firstChild(); child; child = child->nextSibling()) {
        auto *node = static_cast<QSGGeometryNode *>(child);
        node->material()->setFlag(QSGMaterial::Blending, blended);
        node->markDirty(QSGNode::DirtyMaterial);
    }
}
