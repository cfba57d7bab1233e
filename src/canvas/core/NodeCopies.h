#pragma once

#include "CanvasRecords.h"

#include <QList>
#include <QPointF>
#include <QStringList>

// Copies of nodes made by duplicate and paste. A copy never acts on the group it was copied
// from: group fields that name nodes copied together are mapped to their copies, the others
// are dropped (a copied root without its members becomes a plain picture).
namespace NodeCopies {

inline const QString CopySuffix = QStringLiteral(" Copy");
/// How far a duplicate sits from its original, in world units on both axes.
inline constexpr double DuplicateOffset = 36;

/// Nodes and the connections among them, as held by the internal clipboard.
struct Clip {
    QList<CanvasNode> nodes;
    QList<CanvasConnection> connections;
    bool isEmpty() const { return nodes.isEmpty(); }
};

/// The selected nodes in board order and the connections whose two ends are both selected.
Clip copy(const QList<CanvasNode> &nodes, const QList<CanvasConnection> &connections,
          const QStringList &selectedIds);

/// A copy of `node` with a new placed-node id, " Copy" appended and moved by (+36, +36).
CanvasNode duplicate(const CanvasNode &node, qint64 milliseconds);

/// The clip as new nodes and connections: ids `<type>-<ms>-<index>-<5 base-36>` and
/// `conn-<ms>-<index>-<5 base-36>`, " Copy" appended unless already there, and the bounding
/// box's centre moved to `centre`.
Clip pasted(const Clip &clip, QPointF centre, qint64 milliseconds);

} // namespace NodeCopies
