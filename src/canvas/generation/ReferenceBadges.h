#pragma once

#include "CanvasInputs.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

class CanvasDocument;
struct CanvasChange;

// The label in the corner of every material node: its place among all material nodes of the
// board (grey), or, for the candidates of the focus node, its place among those candidates
// (blue). The input graph, the board labels and the focus labels are each worked out once when
// first asked for after a change that can alter them; a moved node or an edited text that stays
// material costs nothing.
class ReferenceBadges : public QObject {
    Q_OBJECT

public:
    struct Badge {
        QString label;
        bool active = false;
    };

    explicit ReferenceBadges(const CanvasDocument *document, QObject *parent = nullptr);

    /// Takes one change of the working copy into account.
    void follow(const CanvasChange &change);
    /// Everything may have changed (a board was opened).
    void reset();

    QString focusNodeId() const { return m_focus; }
    /// The node whose candidates show their labels in blue ("" for none).
    void setFocusNodeId(const QString &id);

    Badge badgeOf(const QString &nodeId) const;
    /// The board's input graph as it is now.
    const InputGraph &graph() const;

signals:
    /// Some badge, the graph or the set of material nodes may differ.
    void changed();
    /// The focus node changed (the editor sets it while it brings its views up to date).
    void focusChanged();

private:
    void invalidate();

    const CanvasDocument *m_document;
    QString m_focus;
    mutable std::optional<InputGraph> m_graph;
    mutable std::optional<QHash<QString, QString>> m_boardLabels;
    mutable std::optional<QHash<QString, QString>> m_focusLabels;
};
