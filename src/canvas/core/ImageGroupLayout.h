#pragma once

#include "CanvasRecords.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

// Image groups on the board: which members are hidden, where the stacked cards and members sit,
// and which nodes move together.
namespace ImageGroupLayout {

inline constexpr int MaxLayers = 5;
inline constexpr int OpeningMs = 260;
inline constexpr int ClosingMs = 320;
inline constexpr int AppearMs = 340;
inline constexpr int CollapseMs = 260;

/// The member ids of a group root (an image node with `isBatchRoot`), in run order, without the
/// root itself and without repeats.
QStringList memberIds(const CanvasNode &node);
/// A root with more than one member shows the group display.
bool isGroupRoot(const CanvasNode &node);
bool isExpanded(const CanvasNode &node);

/// Members of every collapsed group; `showing` roots (closing) keep theirs drawn.
QSet<QString> hiddenMembers(const QList<CanvasNode> &nodes, const QSet<QString> &showing = {});

/// One card layer drawn behind a group root.
struct Layer {
    QPointF offset;
    double rotation = 0;
    double scale = 1;
};
/// Number of card layers for `members` members: min(n − 1, 5) when n > 1.
int layerCount(int members);
/// Layer i at rest, or spread while the group opens or closes.
Layer layer(int index, bool spread);

/// Where member `index` sits while stacked behind a root at `rootPosition`.
QPointF stackPosition(QPointF rootPosition, int index);
/// Start delay of member `index`'s appear animation, 45 + 24i ms.
int appearDelay(int index);

/// The nodes a drag moves: the selection plus every member of every selected group root.
QStringList movingSet(const QList<CanvasNode> &nodes, const QHash<QString, qsizetype> &indexById,
                      const QStringList &selection);

/// The root showing `member`: its picture, size and aspect setting.
CanvasNode withPrimary(CanvasNode root, const CanvasNode &member);

} // namespace ImageGroupLayout
