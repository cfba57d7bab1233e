/*
 * Holds what is selected, hovered and highlighted on the canvas. Nodes and a connection are never
 * selected together: select(), selectConnection() and clear() all go through apply(), which
 * replaces both at once. The highlight is derived from hover and selection by refreshHighlight(),
 * which also tells the connection geometry what to emphasise. A box drag runs beginBox(),
 * updateBox() and endBox(), and changes the selection through the same select().
 */
#include "SelectionModel.h"

#include "CanvasDocument.h"
#include "ConnectionGeometry.h"
#include "GraphIndex.h"

SelectionModel::SelectionModel(const CanvasDocument *document, const GraphIndex *index,
                               ConnectionGeometry *connections, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_index(index)
    , m_connections(connections) {}

// Unknown and repeated ids are dropped and the first occurrence sets the order. The order counts
// in the comparison, so {a, b} after {b, a} is a change.
void SelectionModel::select(const QStringList &ids) {
    QStringList selection;
    QSet<QString> seen;
    for (const QString &id : ids) {
        if (m_index->contains(id) && !seen.contains(id)) {
            seen.insert(id);
            selection.append(id);
        }
    }
    if (selection == m_selection && m_selectedConnection.isEmpty())
        return;
    apply(std::move(selection), {});
}

void SelectionModel::selectConnection(const QString &id) {
    if (m_selectedConnection == id && m_selection.isEmpty())
        return;
    apply({}, id);
}

void SelectionModel::clear() {
    if (m_selection.isEmpty() && m_selectedConnection.isEmpty())
        return;
    apply({}, {});
}

void SelectionModel::apply(QStringList selection, const QString &connection) {
    m_selection = std::move(selection);
    m_selectionSet = QSet<QString>(m_selection.cbegin(), m_selection.cend());
    m_selectedConnection = connection;
    // Everything is updated before the signals below, so listeners read a consistent state.
    m_drawOrderStale = true;
    refreshHighlight();
    emit changed();
    emit selectionChanged();
}

// Leaves the node selection and so the draw order alone, and does not emit selectionChanged.
void SelectionModel::dropConnection() {
    m_selectedConnection.clear();
    refreshHighlight();
}

// For when the graph changed under an unchanged selection: neighbours and connections are looked
// up again, and selectionChanged is emitted regardless.
void SelectionModel::reaffirm() {
    refreshHighlight();
    emit selectionChanged();
}

void SelectionModel::reset() {
    m_selection.clear();
    m_selectionSet.clear();
    m_selectedConnection.clear();
    m_hovered.clear();
    m_hoveredPort.clear();
    m_drawOrderStale = true;
    emit selectionChanged();
}

void SelectionModel::followNodes() {
    // The order holds positions in the document's node list, so it is outdated even when no
    // selected node has gone.
    m_drawOrderStale = true;
    const auto gone = [this](const QString &id) { return !id.isEmpty() && !m_index->contains(id); };
    if (std::any_of(m_selection.cbegin(), m_selection.cend(), gone)) {
        m_selection.removeIf(gone);
        m_selectionSet = QSet<QString>(m_selection.cbegin(), m_selection.cend());
        emit selectionChanged();
    }
    if (gone(m_hovered)) {
        m_hovered.clear();
        m_hoveredPort.clear();
    }
}

// Rebuilt on first use after a change. Selected nodes come last, and both groups keep document
// order: with the second of four nodes selected the result is 0, 2, 3, 1.
const QList<qsizetype> &SelectionModel::drawOrder() const {
    if (!m_drawOrderStale)
        return m_drawOrder;
    m_drawOrderStale = false;
    const QList<CanvasNode> &nodes = m_document->nodes();
    m_drawOrder.clear();
    m_drawOrder.reserve(nodes.size());
    if (m_selectionSet.isEmpty()) {
        for (qsizetype i = 0; i < nodes.size(); ++i)
            m_drawOrder.append(i);
        return m_drawOrder;
    }
    QList<qsizetype> selected;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (m_selectionSet.contains(nodes[i].id))
            selected.append(i);
        else
            m_drawOrder.append(i);
    }
    m_drawOrder.append(selected);
    return m_drawOrder;
}

// Returns true only when the node changed; moving to another port of the same node returns false
// but still emits changed.
bool SelectionModel::setHover(const QString &nodeId, const QString &port) {
    if (nodeId == m_hovered && port == m_hoveredPort)
        return false;
    const bool hoverChanged = nodeId != m_hovered;
    m_hovered = nodeId;
    m_hoveredPort = port;
    refreshHighlight();
    // Hovering the one selected node keeps the highlight, but the node toolbar follows hover.
    if (hoverChanged)
        emit highlightChanged();
    emit changed();
    return hoverChanged;
}

void SelectionModel::refreshHighlight() {
    // Hover wins over selection. Without hover, only a single selected node is highlighted; two or
    // more give no highlight.
    QString highlight = m_hovered;
    if (highlight.isEmpty() && m_selection.size() == 1)
        highlight = m_selection.first();
    QSet<QString> active;
    if (!m_selectedConnection.isEmpty())
        active.insert(m_selectedConnection);
    QSet<QString> related;
    if (!highlight.isEmpty()) {
        related = m_index->neighbours(highlight);
        related.insert(highlight);
        active.unite(m_index->connectionsOf(highlight));
    }
    m_connections->setActive(active);
    if (highlight != m_highlight || related != m_related) {
        m_highlight = highlight;
        m_related = related;
        emit changed();
        emit highlightChanged();
    }
}

void SelectionModel::beginBox(QPointF world, bool additive) {
    // The box takes the selection as it was at the start, so this has to come before clear()
    // below.
    m_box = BoxSelection(world, additive, m_selection);
    // Selecting the same nodes again keeps them but drops a selected connection.
    if (additive)
        select(m_selection);
    else
        clear();
    m_boxRect = QRectF(world, QSizeF(0, 0));
    emit boxChanged();
}

void SelectionModel::updateBox(QPointF world) {
    if (!m_box)
        return;
    const QRectF box = m_box->rectTo(world);
    if (box == m_boxRect)
        return;
    m_boxRect = box;
    select(m_box->select(m_document->nodes(), m_index->hidden(), box));
    emit boxChanged();
}

// The selection stays as the last updateBox() left it.
void SelectionModel::endBox() {
    if (!m_box)
        return;
    m_box.reset();
    m_boxRect = {};
    emit boxChanged();
}
