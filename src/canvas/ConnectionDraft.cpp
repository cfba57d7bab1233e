/*
 * Tracks one connection being dragged out of a node's port, from start through updates to release.
 * The pending record holds the start node, port, pointer position and current candidate, and the
 * preview curve is derived from it. A release joins two nodes, drops the draft or opens a menu; in
 * the menu case the draft stays pending until it is closed or reset. Nodes are kept by id and
 * looked up anew at each step, because they may vanish during a drag.
 */
#include "ConnectionDraft.h"

#include "CanvasDocument.h"
#include "ConnectionGeometry.h"
#include "DropCandidates.h"
#include "GraphIndex.h"
#include "NodeGeometry.h"

ConnectionDraft::ConnectionDraft(const CanvasDocument *document, const GraphIndex *index,
                                 ConnectionGeometry *connections, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_index(index)
    , m_connections(connections) {}

void ConnectionDraft::start(const QString &nodeId, ConnectionRules::Port port, QPointF world) {
    // The candidate starts empty, so the first preview runs to the pointer.
    m_pending = Pending{nodeId, port, world, {}};
    refreshPreview();
    emit changed();
    emit connectingChanged();
}

void ConnectionDraft::update(QPointF world, double k) {
    // While the menu is open the draft is frozen, so the loose end stays at the point of release.
    if (!m_pending || m_menuOpen)
        return;
    const CanvasNode *start = m_index->node(m_pending->startId);
    if (!start)
        return;
    m_pending->world = world;
    const QString candidate = DropCandidates::find(m_document->nodes(), m_index->hidden(), world, k,
                                                   *start, m_pending->port)
                                  .candidate;
    // Signals go out only when the candidate changes, while the preview below follows every move.
    if (candidate != m_pending->candidate) {
        m_pending->candidate = candidate;
        emit changed();
        emit connectingChanged();
    }
    refreshPreview();
}

ConnectionDraft::Release ConnectionDraft::release(QPointF world, double k) {
    Release outcome;
    if (!m_pending || m_menuOpen)
        return outcome;
    const CanvasNode *start = m_index->node(m_pending->startId);
    if (!start) {
        end();
        return outcome;
    }
    const DropCandidates::Result result = DropCandidates::find(
        m_document->nodes(), m_index->hidden(), world, k, *start, m_pending->port);
    // The outcome is filled before end(), which discards the pending record and its port.
    if (const CanvasNode *candidate = m_index->node(result.candidate)) {
        outcome = {Release::Join, *start, *candidate, m_pending->port};
        end();
    } else if (result.nearNode) {
        // Close to a node that gives no candidate, the draft ends without a menu.
        outcome.kind = Release::Dropped;
        end();
    } else {
        outcome.kind = Release::Menu;
        m_pending->world = world;
        // Without this the preview would stay attached to the last candidate instead of ending at
        // the drop point.
        m_pending->candidate.clear();
        refreshPreview();
        setMenu(true, world);
    }
    return outcome;
}

void ConnectionDraft::refreshPreview() {
    if (!m_pending) {
        m_connections->setPreview(std::nullopt);
        return;
    }
    const CanvasNode *start = m_index->node(m_pending->startId);
    if (!start)
        return;
    const QRectF startBox = NodeGeometry::rect(*start);
    const CanvasNode *candidate = m_index->node(m_pending->candidate);
    QPointF loose = m_pending->world;
    // The curve is passed as right side first, left side second, whichever end the drag began at.
    // From a source port the start node is the first end; from the other port it is the second,
    // and the loose end leads.
    if (m_pending->port == ConnectionRules::Port::Source) {
        if (candidate)
            loose = NodeGeometry::leftMiddle(NodeGeometry::rect(*candidate));
        m_connections->setPreview(
            NodeGeometry::previewCurve(NodeGeometry::rightMiddle(startBox), loose));
    } else {
        if (candidate)
            loose = NodeGeometry::rightMiddle(NodeGeometry::rect(*candidate));
        m_connections->setPreview(
            NodeGeometry::previewCurve(loose, NodeGeometry::leftMiddle(startBox)));
    }
}

void ConnectionDraft::end() {
    if (!m_pending)
        return;
    m_pending.reset();
    m_connections->setPreview(std::nullopt);
    emit changed();
    emit connectingChanged();
}

void ConnectionDraft::setMenu(bool open, QPointF world) {
    // A position matters only when opening: closing a closed menu is silent, but opening it at
    // another point signals again.
    if (open == m_menuOpen && (!open || world == m_menuPosition))
        return;
    m_menuOpen = open;
    if (open)
        m_menuPosition = world;
    emit menuChanged();
}

void ConnectionDraft::close() {
    // Goes first so that the menu is already closed when listeners hear that the draft ended.
    setMenu(false);
    end();
}

void ConnectionDraft::reset() {
    // All state is cleared before either signal goes out, so no listener sees it half reset.
    // Unlike close(), this signals even when nothing was pending.
    m_pending.reset();
    m_menuOpen = false;
    m_connections->setPreview(std::nullopt);
    emit connectingChanged();
    emit menuChanged();
}
