#pragma once

#include "CanvasRecords.h"
#include "ConnectionRules.h"

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

// The node a pending connection would join if released at a world point: inside a node beats
// near its anchor (40/s units) beats its margin (32/s units); the topmost node wins ties.
namespace DropCandidates {

inline constexpr double AnchorReach = 40;
inline constexpr double MarginReach = 32;

struct Result {
    /// The candidate's id, or empty.
    QString candidate;
    /// The pointer is inside, near or beside some node, joinable or not.
    bool nearNode = false;
};

/// `nodes` in board order (last drawn on top); `hidden` are members of collapsed groups.
Result find(const QList<CanvasNode> &nodes, const QSet<QString> &hidden, QPointF point, double k,
            const CanvasNode &start, ConnectionRules::Port startPort);

} // namespace DropCandidates
