/*
 * Derives the display and drag behaviour of image groups from node metadata. The functions that
 * detect groups, hide members and collect moving nodes all go through memberIds, so they share its
 * filtering of ids. The position and delay functions depend only on an index, and results are
 * returned as new values without changing the nodes passed in.
 */
#include "ImageGroupLayout.h"

#include <QJsonArray>
#include <algorithm>

namespace ImageGroupLayout {

QStringList memberIds(const CanvasNode &node) {
    QStringList ids;
    if (!node.is(NodeKind::Image) || !node.metadata.value(QStringLiteral("isBatchRoot")).toBool())
        return ids;
    const QJsonArray members = node.metadata.value(QStringLiteral("batchChildIds")).toArray();
    for (const QJsonValue value : members) {
        const QString id = value.toString();
        // A non-string entry reads as an empty id and is skipped; for root 7 the list 3, 7, 3, 9
        // yields 3, 9.
        if (!id.isEmpty() && id != node.id && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

bool isGroupRoot(const CanvasNode &node) {
    return memberIds(node).size() > 1;
}

bool isExpanded(const CanvasNode &node) {
    // A missing field reads as false, so a group without it is collapsed.
    return node.metadata.value(QStringLiteral("imageBatchExpanded")).toBool();
}

QSet<QString> hiddenMembers(const QList<CanvasNode> &nodes, const QSet<QString> &showing) {
    QSet<QString> hidden;
    for (const CanvasNode &node : nodes) {
        if (isExpanded(node) || showing.contains(node.id))
            continue;
        for (const QString &id : memberIds(node))
            hidden.insert(id);
    }
    return hidden;
}

int layerCount(int members) {
    // Two members give one card; six or more give the cap of 5.
    return members > 1 ? std::min(members - 1, MaxLayers) : 0;
}

Layer layer(int index, bool spread) {
    if (spread)
        return {{54.0 + 22 * index, 20.0 + 12 * index}, 8.0 + 5 * index, 0.98};
    // At rest, layer 2 is offset by (34 + 36, 14 + 20) = (70, 34) and turned by 6 + 8 = 14.
    return {{34.0 + 18 * index, 14.0 + 10 * index}, 6.0 + 4 * index, 1};
}

QPointF stackPosition(QPointF rootPosition, int index) {
    return rootPosition + QPointF(34 + 14 * index, 14 + 8 * index);
}

int appearDelay(int index) {
    return 45 + 24 * index;
}

QStringList movingSet(const QList<CanvasNode> &nodes, const QHash<QString, qsizetype> &indexById,
                      const QStringList &selection) {
    QStringList moving;
    QSet<QString> seen;
    const auto add = [&](const QString &id) {
        if (indexById.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            moving.append(id);
        }
    };
    for (const QString &id : selection) {
        add(id);
        const auto found = indexById.constFind(id);
        if (found == indexById.constEnd())
            continue;
        // Members are followed one level deep, and `seen` keeps a member that is also selected
        // from being listed twice. The positions in indexById must belong to this same `nodes`
        // list.
        for (const QString &member : memberIds(nodes[*found]))
            add(member);
    }
    return moving;
}

CanvasNode withPrimary(CanvasNode root, const CanvasNode &member) {
    root.setMetadataField(QStringLiteral("primaryImageId"), member.id);
    // These fields mirror the member exactly: one the member lacks is removed, so the root does
    // not keep a value from the previous primary picture.
    for (const char *field : {"content", "naturalWidth", "naturalHeight", "freeResize"}) {
        const QString name = QString::fromLatin1(field);
        if (member.metadata.contains(name))
            root.setMetadataField(name, member.metadata.value(name));
        else
            root.removeMetadataField(name);
    }
    // The root's picture is the member's stored picture from now on.
    for (const QString &name : {NodeFields::StorageKey, NodeFields::Bytes, NodeFields::MimeType}) {
        if (member.metadata.contains(name))
            root.setMetadataField(name, member.metadata.value(name));
    }
    root.width = member.width;
    root.height = member.height;
    return root;
}

} // namespace ImageGroupLayout
