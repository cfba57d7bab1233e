/*
 * Decides the direction of a hand-drawn connection and tests whether that same directed pair is
 * already in a list; a pair with its ends swapped counts as different.
 */
#include "ConnectionRules.h"

namespace ConnectionRules {

namespace {
bool isConfig(const CanvasNode *node) {
    return node->is(NodeKind::Config);
}
} // namespace

std::optional<Pair> resolve(const CanvasNode *a, const CanvasNode *b, Port startPort) {
    if (!a || !b || a->id == b->id || (isConfig(a) && isConfig(b)))
        return std::nullopt;
    if (isConfig(b))
        return Pair{a->id, b->id};
    // The port matters only here: dragging from a configuration node's input makes the other node
    // the source.
    if (isConfig(a) && startPort == Port::Target)
        return Pair{b->id, a->id};
    return Pair{a->id, b->id};
}

bool exists(const QList<CanvasConnection> &connections, const Pair &pair) {
    return std::any_of(connections.cbegin(), connections.cend(), [&](const CanvasConnection &c) {
        return c.fromNodeId == pair.from && c.toNodeId == pair.to;
    });
}

} // namespace ConnectionRules
