#pragma once

#include "CanvasRecords.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QStringList>

// A selection box drawn with Ctrl or Meta held: the selection is the nodes it overlaps, added to
// the selection it started with when Shift was held too.
class BoxSelection {
public:
    BoxSelection() = default;
    BoxSelection(QPointF start, bool additive, const QStringList &startSelection);

    /// The box from the start to `world`, normalised.
    QRectF rectTo(QPointF world) const;
    /// The remembered selection (additive only) plus every node overlapping `box` strictly,
    /// hidden group members left out.
    QStringList select(const QList<CanvasNode> &nodes, const QSet<QString> &hidden,
                       const QRectF &box) const;

private:
    QPointF m_start;
    QStringList m_base;
};
