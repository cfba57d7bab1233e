#pragma once

#include "CanvasRecords.h"

#include <QList>
#include <QString>
#include <optional>

// Which way a hand-drawn connection runs, and when it may not exist at all.
namespace ConnectionRules {

/// The port a connection is drawn from: the right port is the node's output ("source"), the
/// left port its input ("target").
enum class Port { Source, Target };

struct Pair {
    QString from;
    QString to;
    bool operator==(const Pair &other) const = default;
};

/// The connection between start node `a` and other node `b` for a drag begun at `startPort`;
/// nothing when either is missing, they are the same node, or both are configuration nodes.
std::optional<Pair> resolve(const CanvasNode *a, const CanvasNode *b, Port startPort);
/// True when a connection with these ends already exists.
bool exists(const QList<CanvasConnection> &connections, const Pair &pair);

} // namespace ConnectionRules
