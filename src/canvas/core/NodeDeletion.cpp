/*
 * Deletes nodes in stages: the asked ids are widened by the members of the group roots among them,
 * the board is split into removed ids and a lookup of the nodes that stay, and the new lists are
 * built from that split. Roots that stay but lost members are repaired through the lookup, which
 * supplies the picture of a new primary. The lookup points into the caller's node list, so it is
 * valid only while that list is unchanged.
 */
#include "NodeDeletion.h"

#include "ImageGroupLayout.h"

#include <QHash>
#include <QJsonArray>

namespace NodeDeletion {

namespace {
const QString ChildIdsField = QStringLiteral("batchChildIds");
const QString PrimaryField = QStringLiteral("primaryImageId");
} // namespace

CanvasNode withoutMembers(CanvasNode root, const QSet<QString> &removed,
                          const QHash<QString, const CanvasNode *> &byId) {
    QJsonArray kept;
    // Members keep their order, which decides the next primary: with members a, b, c, primary a
    // and a removed, b takes over if it is on the board.
    for (const QJsonValue member : root.metadata.value(ChildIdsField).toArray()) {
        if (!removed.contains(member.toString()))
            kept.append(member);
    }
    root.setMetadataField(ChildIdsField, kept);
    const QString primary = root.metadata.value(PrimaryField).toString();
    if (!primary.isEmpty() && !removed.contains(primary))
        return root;
    QString next;
    for (const QJsonValue member : std::as_const(kept)) {
        const QString id = member.toString();
        // The root itself and ids without a node are passed over, so the lookup below always finds
        // a node to copy from.
        if (!id.isEmpty() && id != root.id && byId.contains(id)) {
            next = id;
            break;
        }
    }
    // With no member to promote, the field is dropped rather than left naming a removed node, and
    // the root keeps the picture it has.
    if (next.isEmpty()) {
        root.removeMetadataField(PrimaryField);
        return root;
    }
    root.setMetadataField(PrimaryField, next);
    const CanvasNode &member = *byId.value(next);
    // The stored picture travels with its address, so reopening the board shows the same one.
    for (const QString &name :
         {NodeFields::Content, NodeFields::NaturalWidth, NodeFields::NaturalHeight,
          NodeFields::StorageKey, NodeFields::Bytes, NodeFields::MimeType}) {
        if (member.metadata.contains(name))
            root.setMetadataField(name, member.metadata.value(name));
    }
    return root;
}

Outcome remove(const QList<CanvasNode> &nodes, const QList<CanvasConnection> &connections,
               const QStringList &ids) {
    const QSet<QString> asked(ids.cbegin(), ids.cend());
    QSet<QString> doomed = asked;
    // The test is against the asked ids, not the growing set, so the result does not depend on
    // board order and a group member does not pull in members of its own.
    for (const CanvasNode &node : nodes) {
        if (asked.contains(node.id)) {
            for (const QString &member : ImageGroupLayout::memberIds(node))
                doomed.insert(member);
        }
    }
    Outcome outcome;
    QHash<QString, const CanvasNode *> remaining;
    for (const CanvasNode &node : nodes) {
        if (doomed.contains(node.id))
            outcome.removed.insert(node.id);
        else
            remaining.insert(node.id, &node);
    }
    // Ids that match no node leave the board as it was, connections included.
    if (outcome.removed.isEmpty()) {
        outcome.nodes = nodes;
        outcome.connections = connections;
        return outcome;
    }
    outcome.nodes.reserve(nodes.size() - outcome.removed.size());
    for (const CanvasNode &node : nodes) {
        if (doomed.contains(node.id))
            continue;
        const QStringList members = ImageGroupLayout::memberIds(node);
        const bool lostMembers =
            std::any_of(members.cbegin(), members.cend(),
                        [&](const QString &id) { return doomed.contains(id); });
        outcome.nodes.append(lostMembers ? withoutMembers(node, doomed, remaining) : node);
    }
    for (const CanvasConnection &connection : connections) {
        if (!doomed.contains(connection.fromNodeId) && !doomed.contains(connection.toNodeId))
            outcome.connections.append(connection);
    }
    return outcome;
}

} // namespace NodeDeletion
