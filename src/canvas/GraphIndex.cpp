#include "GraphIndex.h"

#include "CanvasDocument.h"
#include "ImageGroupLayout.h"

GraphIndex::GraphIndex(const CanvasDocument *document, QObject *parent)
    : QObject(parent)
    , m_document(document) {}

void GraphIndex::rebuild() {
    const QList<CanvasNode> &nodes = m_document->nodes();
    m_index.clear();
    m_index.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        // The first of two nodes sharing an id is the one found; both are still drawn.
        if (!m_index.contains(nodes[i].id))
            m_index.insert(nodes[i].id, i);
    }
    m_hidden = ImageGroupLayout::hiddenMembers(nodes);
    m_groupOf.clear();
    for (const CanvasNode &node : nodes) {
        const QStringList members = ImageGroupLayout::memberIds(node);
        for (int i = 0; i < members.size(); ++i) {
            if (!m_groupOf.contains(members[i]))
                m_groupOf.insert(members[i], {node.id, i});
        }
    }
    rebuildConnections();
    emit rebuilt();
}

void GraphIndex::rebuildConnections() {
    m_neighbours.clear();
    m_connectionsOfNode.clear();
    for (const CanvasConnection &connection : m_document->connections()) {
        m_neighbours[connection.fromNodeId].insert(connection.toNodeId);
        m_neighbours[connection.toNodeId].insert(connection.fromNodeId);
        m_connectionsOfNode[connection.fromNodeId].insert(connection.id);
        m_connectionsOfNode[connection.toNodeId].insert(connection.id);
    }
}

const CanvasNode *GraphIndex::node(const QString &id) const {
    const auto found = m_index.constFind(id);
    return found == m_index.constEnd() ? nullptr : &m_document->nodes()[*found];
}

const GraphIndex::Membership *GraphIndex::groupOf(const QString &id) const {
    const auto found = m_groupOf.constFind(id);
    return found == m_groupOf.constEnd() ? nullptr : &*found;
}
