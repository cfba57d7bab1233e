/*
 * Collects nodes into a clip and gives duplicated and pasted nodes new ids while keeping the links
 * between them consistent. copy takes the selected nodes and the connections with both ends
 * selected; pasted renames the nodes, records old and new ids in a map, and then uses that map for
 * group fields and connections. duplicate handles a single node with an empty map, so its copy
 * loses its group links.
 */
#include "NodeCopies.h"

#include "Ids.h"
#include "NodeGeometry.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

namespace NodeCopies {

namespace {
const QString RootField = QStringLiteral("isBatchRoot");
const QString ChildIdsField = QStringLiteral("batchChildIds");
const QString RootIdField = QStringLiteral("batchRootId");
const QString PrimaryField = QStringLiteral("primaryImageId");
const QString ExpandedField = QStringLiteral("imageBatchExpanded");

// Group fields of a copy, renamed by `renamed` (old id → copy id); links to nodes that were not
// copied along are dropped.
void remapGroup(CanvasNode &copy, const QHash<QString, QString> &renamed) {
    // Lookups read this copy of the metadata, so edits to the node do not affect later decisions.
    const QJsonObject metadata = copy.metadata;
    if (metadata.contains(RootIdField)) {
        // QHash::value returns an empty string for an id that was not copied, which marks the link
        // as one to drop.
        const QString root = renamed.value(metadata.value(RootIdField).toString());
        if (root.isEmpty())
            copy.removeMetadataField(RootIdField);
        else
            copy.setMetadataField(RootIdField, root);
    }
    if (!metadata.contains(ChildIdsField) && !metadata.contains(PrimaryField))
        return;
    QJsonArray members;
    for (const QJsonValue member : metadata.value(ChildIdsField).toArray()) {
        const QString id = renamed.value(member.toString());
        if (!id.isEmpty())
            members.append(id);
    }
    // With no members left the copy stops being a group root altogether. If only one of members 3
    // and 9 was copied, the list shrinks to that one's new id and the root fields stay.
    if (members.isEmpty()) {
        for (const QString &field : {RootField, ChildIdsField, PrimaryField, ExpandedField})
            copy.removeMetadataField(field);
        return;
    }
    copy.setMetadataField(ChildIdsField, members);
    const QString primary = renamed.value(metadata.value(PrimaryField).toString());
    if (primary.isEmpty())
        copy.removeMetadataField(PrimaryField);
    else
        copy.setMetadataField(PrimaryField, primary);
}
} // namespace

Clip copy(const QList<CanvasNode> &nodes, const QList<CanvasConnection> &connections,
          const QStringList &selectedIds) {
    const QSet<QString> selected(selectedIds.cbegin(), selectedIds.cend());
    Clip clip;
    // Follows the board's order, not the selection's, so the stacking of the nodes carries over to
    // the clip.
    for (const CanvasNode &node : nodes) {
        if (selected.contains(node.id))
            clip.nodes.append(node);
    }
    for (const CanvasConnection &connection : connections) {
        if (selected.contains(connection.fromNodeId) && selected.contains(connection.toNodeId))
            clip.connections.append(connection);
    }
    return clip;
}

CanvasNode duplicate(const CanvasNode &node, qint64 milliseconds) {
    CanvasNode copy = node;
    copy.id = Ids::placedNodeId(node.type.text(), milliseconds);
    copy.title = node.title + CopySuffix;
    copy.position = NodeGeometry::rect(node).topLeft() + QPointF(DuplicateOffset, DuplicateOffset);
    remapGroup(copy, {});
    return copy;
}

Clip pasted(const Clip &clip, QPointF centre, qint64 milliseconds) {
    Clip result;
    if (clip.isEmpty())
        return result;
    QRectF bounds;
    for (const CanvasNode &node : clip.nodes)
        bounds =
            bounds.isNull() ? NodeGeometry::rect(node) : bounds.united(NodeGeometry::rect(node));
    // One shift applies to the whole clip: its bounding box is centred on `centre` and the
    // distances between nodes are kept.
    const QPointF offset = centre - bounds.center();
    QHash<QString, QString> renamed;
    result.nodes.reserve(clip.nodes.size());
    for (qsizetype i = 0; i < clip.nodes.size(); ++i) {
        CanvasNode copy = clip.nodes[i];
        // The index separates ids made within one paste, where the milliseconds are the same.
        copy.id = QStringLiteral("%1-%2-%3-%4")
                      .arg(copy.type.text())
                      .arg(milliseconds)
                      .arg(i)
                      .arg(Ids::randomBase36(5));
        // Pasting a copy again does not add the suffix twice, unlike duplicate, which appends it
        // each time.
        if (!copy.title.endsWith(CopySuffix))
            copy.title += CopySuffix;
        copy.position = NodeGeometry::rect(clip.nodes[i]).topLeft() + offset;
        if (!renamed.contains(clip.nodes[i].id))
            renamed.insert(clip.nodes[i].id, copy.id);
        result.nodes.append(copy);
    }
    // Needs a second pass: a root may refer to a node later in the clip, so the map must be
    // complete first.
    for (CanvasNode &copy : result.nodes)
        remapGroup(copy, renamed);
    for (qsizetype i = 0; i < clip.connections.size(); ++i) {
        const CanvasConnection &connection = clip.connections[i];
        const QString from = renamed.value(connection.fromNodeId);
        const QString to = renamed.value(connection.toNodeId);
        if (from.isEmpty() || to.isEmpty())
            continue;
        result.connections.append(
            {QStringLiteral("conn-%1-%2-%3").arg(milliseconds).arg(i).arg(Ids::randomBase36(5)),
             from, to, connection.extra});
    }
    return result;
}

} // namespace NodeCopies
