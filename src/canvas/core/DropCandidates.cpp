/*
 * Picks the node a pending connection would join by ranking each visible node against the pointer:
 * 0 inside its box, 1 near its anchor, 2 within its margin, 3 out of reach. Nodes that
 * ConnectionRules rejects still count as near but cannot become the candidate.
 */
#include "DropCandidates.h"

#include "NodeGeometry.h"

#include <QLineF>
#include <algorithm>

namespace DropCandidates {

Result find(const QList<CanvasNode> &nodes, const QSet<QString> &hidden, QPointF point, double k,
            const CanvasNode &start, ConnectionRules::Port startPort) {
    // The floor of 0.05 bounds the reach in world units: the anchor reach is at most 40 / 0.05 =
    // 800.
    const double s = std::max(NodeGeometry::finiteOr(k, 1), 0.05);
    Result result;
    int bestRank = 3;
    // Walks from the topmost node down; the strict rank comparison below then lets the upper node
    // keep a tie.
    for (qsizetype i = nodes.size() - 1; i >= 0; --i) {
        const CanvasNode &node = nodes[i];
        if (hidden.contains(node.id))
            continue;
        const QRectF box = NodeGeometry::rect(node);
        const QPointF anchor = startPort == ConnectionRules::Port::Source
                                   ? NodeGeometry::leftMiddle(box)
                                   : NodeGeometry::rightMiddle(box);
        int rank = 3;
        if (box.contains(point))
            rank = 0;
        else if (QLineF(point, anchor).length() <= AnchorReach / s)
            rank = 1;
        else if (box.adjusted(-MarginReach / s, -MarginReach / s, MarginReach / s, MarginReach / s)
                     .contains(point))
            rank = 2;
        if (rank == 3)
            continue;
        result.nearNode = true;
        if (node.id == start.id || !ConnectionRules::resolve(&start, &node, startPort))
            continue;
        if (rank < bestRank) {
            bestRank = rank;
            result.candidate = node.id;
        }
    }
    return result;
}

} // namespace DropCandidates
