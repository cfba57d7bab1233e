/*
 * Keeps lookup tables over the document's node and connection lists, so that queries by id need no
 * scan. Each announced change enters through follow(), which either extends or rereads the
 * affected tables, or falls back to rebuild(). The tables store places and ids rather than
 * records, so they hold only while every change to the lists is followed, after the document has
 * applied it.
 */
#include "GraphIndex.h"

#include "CanvasDocument.h"
#include "ImageGroupLayout.h"

#include <algorithm>

GraphIndex::GraphIndex(const CanvasDocument *document, QObject *parent)
    : QObject(parent)
    , m_document(document) {}

void GraphIndex::follow(const CanvasChange &change) {
    using Kind = CanvasChange::Kind;
    switch (change.kind) {
    case Kind::Moved:
        return;
    case Kind::Updated:
        // Ids stay; only a changed group link moves members in or out of sight.
        if (change.linksChanged)
            rebuildGroups();
        return;
    case Kind::Inserted: {
        const qsizetype nodesFrom = m_document->nodes().size() - change.nodeIds.size();
        const qsizetype connectionsFrom =
            m_document->connections().size() - change.connectionIds.size();
        // Appending is valid only if the index covered exactly the nodes before the new ones. With
        // 13 nodes now and 3 announced, nodesFrom is 10, which matches 9 indexed ids plus 1
        // duplicate; any other sum means the two are out of step, and everything is read again.
        if (nodesFrom != m_index.size() + m_duplicates || connectionsFrom < 0) {
            rebuild();
            return;
        }
        addPlaces(nodesFrom);
        const QList<CanvasNode> &nodes = m_document->nodes();
        // A new node affects groups if it lists members itself, or if an existing root already
        // named its id before the node arrived.
        if (std::any_of(nodes.cbegin() + nodesFrom, nodes.cend(), [this](const CanvasNode &node) {
                return !ImageGroupLayout::memberIds(node).isEmpty() || m_groupOf.contains(node.id);
            }))
            rebuildGroups();
        addConnections(connectionsFrom);
        return;
    }
    case Kind::Connections:
        rebuildConnections();
        return;
    case Kind::Removed:
    case Kind::Reset:
        // Removing a node shifts the places of those after it, so stored places cannot be patched
        // one by one.
        rebuild();
        return;
    }
}

void GraphIndex::rebuild() {
    m_index.clear();
    m_duplicates = 0;
    addPlaces(0);
    rebuildGroups();
    rebuildConnections();
    emit rebuilt();
}

void GraphIndex::addPlaces(qsizetype from) {
    const QList<CanvasNode> &nodes = m_document->nodes();
    m_index.reserve(nodes.size());
    for (qsizetype i = from; i < nodes.size(); ++i) {
        // The first of two nodes sharing an id is the one found; both are still drawn.
        if (m_index.contains(nodes[i].id))
            ++m_duplicates;
        else
            m_index.insert(nodes[i].id, i);
    }
}

void GraphIndex::rebuildGroups() {
    const QList<CanvasNode> &nodes = m_document->nodes();
    m_hidden = ImageGroupLayout::hiddenMembers(nodes);
    m_groupOf.clear();
    for (const CanvasNode &node : nodes) {
        const QStringList members = ImageGroupLayout::memberIds(node);
        for (int i = 0; i < members.size(); ++i) {
            // The first root in list order wins, and an id repeated within one root keeps its
            // lowest index.
            if (!m_groupOf.contains(members[i]))
                m_groupOf.insert(members[i], {node.id, i});
        }
    }
}

void GraphIndex::rebuildConnections() {
    m_links.clear();
    addConnections(0);
}

void GraphIndex::addConnections(qsizetype from) {
    const QList<CanvasConnection> &connections = m_document->connections();
    for (qsizetype i = from; i < connections.size(); ++i) {
        const CanvasConnection &connection = connections[i];
        Links &from = m_links[connection.fromNodeId];
        from.neighbours.append(connection.toNodeId);
        from.connections.append(connection.id);
        // This lookup may insert and rehash the table, which invalidates the reference taken
        // above, so that entry is filled first.
        Links &to = m_links[connection.toNodeId];
        to.neighbours.append(connection.fromNodeId);
        to.connections.append(connection.id);
    }
}

QSet<QString> GraphIndex::neighbours(const QString &id) const {
    const auto found = m_links.constFind(id);
    // Building a set folds repeated links into one entry; a node linked to itself is its own
    // neighbour.
    return found == m_links.constEnd()
               ? QSet<QString>()
               : QSet<QString>(found->neighbours.cbegin(), found->neighbours.cend());
}

QSet<QString> GraphIndex::connectionsOf(const QString &id) const {
    const auto found = m_links.constFind(id);
    return found == m_links.constEnd()
               ? QSet<QString>()
               : QSet<QString>(found->connections.cbegin(), found->connections.cend());
}

const CanvasNode *GraphIndex::node(const QString &id) const {
    const auto found = m_index.constFind(id);
    // The pointer leads into the document's list, so use it before the list changes again.
    return found == m_index.constEnd() ? nullptr : &m_document->nodes()[*found];
}

const GraphIndex::Membership *GraphIndex::groupOf(const QString &id) const {
    const auto found = m_groupOf.constFind(id);
    return found == m_groupOf.constEnd() ? nullptr : &*found;
}
