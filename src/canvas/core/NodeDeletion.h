#pragma once

#include "CanvasRecords.h"

#include <QList>
#include <QSet>
#include <QStringList>

// Removing nodes from a board: group members go with their root, groups that lose members keep
// the rest and pick a new primary picture, and connections touching a removed node go too.
namespace NodeDeletion {

struct Outcome {
    QList<CanvasNode> nodes;
    QList<CanvasConnection> connections;
    /// Ids that were on the board and are gone.
    QSet<QString> removed;
};

/// The board without `ids` and the members of every group root among them.
Outcome remove(const QList<CanvasNode> &nodes, const QList<CanvasConnection> &connections,
               const QStringList &ids);

/// The root with its removed members left out: the primary stays if it remains, else the first
/// remaining member becomes the primary and the root shows its picture.
CanvasNode withoutMembers(CanvasNode root, const QSet<QString> &removed,
                          const QHash<QString, const CanvasNode *> &byId);

} // namespace NodeDeletion
