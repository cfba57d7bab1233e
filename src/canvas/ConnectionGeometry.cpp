/*
 * Turns the board's connections into polylines with bounding boxes, for drawing and for finding
 * the one under a point. A full rebuild fills the path list and a table from node id to rows in
 * that list; after it, node moves reshape just the rows listed for them. The curves are kept
 * beside their points, so a zoom step can cut them again without the nodes. Setters that find
 * nothing different return before emitting.
 */
#include "ConnectionGeometry.h"

#include <QLineF>
#include <cmath>

namespace {
// Smallest rectangle around the points, null for an empty list. A straight horizontal run such as
// (0,5) to (40,5) gives a height of 0, so users must widen the result before testing against it.
QRectF pointsBounds(const QList<QPointF> &points) {
    if (points.isEmpty())
        return {};
    double left = points.first().x();
    double right = left;
    double top = points.first().y();
    double bottom = top;
    for (const QPointF &p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}
} // namespace

ConnectionGeometry::ConnectionGeometry(QObject *parent)
    : QObject(parent) {}

void ConnectionGeometry::shape(Path &path, const QRectF &from, const QRectF &to) const {
    path.curve = NodeGeometry::connectionCurve(NodeGeometry::rightMiddle(from),
                                               NodeGeometry::leftMiddle(to));
    // The curve must be set first, since both the segment count and the points derive from it, and
    // the bounds in turn from the points.
    path.points = NodeGeometry::tessellate(
        path.curve, NodeGeometry::segmentsFor(path.curve, m_tessellationScale));
    path.bounds = pointsBounds(path.points);
}

void ConnectionGeometry::rebuild(const QList<CanvasNode> &nodes,
                                 const QHash<QString, qsizetype> &indexById,
                                 const QList<CanvasConnection> &connections,
                                 const QSet<QString> &hidden) {
    m_paths.clear();
    // Rows are positions in m_paths, so the two containers must be emptied and refilled together.
    m_pathsByNode.clear();
    m_paths.reserve(connections.size());
    for (const CanvasConnection &connection : connections) {
        const auto from = indexById.constFind(connection.fromNodeId);
        const auto to = indexById.constFind(connection.toNodeId);
        if (from == indexById.constEnd() || to == indexById.constEnd() ||
            hidden.contains(connection.fromNodeId) || hidden.contains(connection.toNodeId))
            continue;
        Path path;
        path.id = connection.id;
        path.from = connection.fromNodeId;
        path.to = connection.toNodeId;
        // Active ids outlive a rebuild, so a path that is made anew keeps its highlight.
        path.active = m_active.contains(connection.id);
        shape(path, NodeGeometry::rect(nodes[*from]), NodeGeometry::rect(nodes[*to]));
        const int row = int(m_paths.size());
        m_paths.append(std::move(path));
        m_pathsByNode[connection.fromNodeId].append(row);
        // A connection from a node to itself is listed once under that node.
        if (connection.toNodeId != connection.fromNodeId)
            m_pathsByNode[connection.toNodeId].append(row);
    }
    emit pathsChanged();
}

void ConnectionGeometry::updateNodes(const QList<CanvasNode> &nodes,
                                     const QHash<QString, qsizetype> &indexById,
                                     const QStringList &nodeIds) {
    // A set, because a connection whose two ends both moved is found under each of them and needs
    // shaping only once.
    QSet<int> rows;
    for (const QString &id : nodeIds) {
        for (int row : m_pathsByNode.value(id))
            rows.insert(row);
    }
    if (rows.isEmpty())
        return;
    for (int row : rows) {
        Path &path = m_paths[row];
        const auto from = indexById.constFind(path.from);
        const auto to = indexById.constFind(path.to);
        if (from == indexById.constEnd() || to == indexById.constEnd())
            continue;
        shape(path, NodeGeometry::rect(nodes[*from]), NodeGeometry::rect(nodes[*to]));
    }
    emit pathsChanged();
}

void ConnectionGeometry::setScale(double k) {
    // Clamping first keeps log2 away from zero and negative input. Rounding the exponent gives the
    // nearest power of two by ratio: k = 0.7 has log2 of about -0.51, which rounds to -1 and gives
    // 0.5. Results run from 0.0625 to 4, and zooming within one step costs nothing.
    const double bucket = std::exp2(std::round(std::log2(std::clamp(k, 0.05, 5.0))));
    if (bucket == m_tessellationScale)
        return;
    m_tessellationScale = bucket;
    for (Path &path : m_paths) {
        path.points = NodeGeometry::tessellate(
            path.curve, NodeGeometry::segmentsFor(path.curve, m_tessellationScale));
        path.bounds = pointsBounds(path.points);
    }
    if (m_preview)
        m_previewPoints = NodeGeometry::tessellate(
            *m_preview, NodeGeometry::segmentsFor(*m_preview, m_tessellationScale));
    emit pathsChanged();
}

void ConnectionGeometry::setActive(const QSet<QString> &connectionIds) {
    if (connectionIds == m_active)
        return;
    m_active = connectionIds;
    for (Path &path : m_paths)
        path.active = m_active.contains(path.id);
    emit activeChanged();
}

void ConnectionGeometry::setPreview(const std::optional<NodeGeometry::Curve> &curve) {
    if (curve == m_preview)
        return;
    m_preview = curve;
    m_previewPoints = curve ? NodeGeometry::tessellate(
                                  *curve, NodeGeometry::segmentsFor(*curve, m_tessellationScale))
                            : QList<QPointF>{};
    emit previewChanged();
}

QString ConnectionGeometry::hitTest(QPointF world) const {
    const double reach = HitWidth / 2;
    // Walks backwards so that the later connection in the list wins where click paths overlap.
    for (qsizetype i = m_paths.size() - 1; i >= 0; --i) {
        const Path &path = m_paths[i];
        // Cheap rejection before measuring along the polyline. The margin also gives flat curves
        // an area: one lying at y = 100 lets through points from y = 92 to 108.
        if (!path.bounds.adjusted(-reach, -reach, reach, reach).contains(world))
            continue;
        if (NodeGeometry::distanceToPolyline(world, path.points) <= reach)
            return path.id;
    }
    return {};
}
