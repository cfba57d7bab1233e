/*
 * Works out which nodes a drawn box picks. The constructor keeps the starting selection only for
 * an additive box, and select() builds its result from that base on each call, so a node the box
 * has moved off drops out again.
 */
#include "BoxSelection.h"

#include "NodeGeometry.h"
#include "ViewportMath.h"

BoxSelection::BoxSelection(QPointF start, bool additive, const QStringList &startSelection)
    : m_start(start)
    , m_base(additive ? startSelection : QStringList()) {}

QRectF BoxSelection::rectTo(QPointF world) const {
    return QRectF(m_start, world).normalized();
}

QStringList BoxSelection::select(const QList<CanvasNode> &nodes, const QSet<QString> &hidden,
                                 const QRectF &box) const {
    QStringList selection = m_base;
    // Seeded with the base so that a node already selected isn't appended twice; newly hit nodes
    // follow the base in node list order.
    QSet<QString> chosen(m_base.cbegin(), m_base.cend());
    for (const CanvasNode &node : nodes) {
        if (hidden.contains(node.id) || chosen.contains(node.id))
            continue;
        if (ViewportMath::overlapsStrictly(NodeGeometry::rect(node), box)) {
            chosen.insert(node.id);
            selection.append(node.id);
        }
    }
    return selection;
}
