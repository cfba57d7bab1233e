#pragma once

#include "BoxSelection.h"

#include <QObject>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class CanvasDocument;
class ConnectionGeometry;
class GraphIndex;

// What the editor has picked out on the board: the selected nodes (in selection order) or the
// one selected connection, the draw order that puts selected nodes on top, the hovered node and
// port, the highlight with its related nodes and active connections, and the selection box.
// Changing the selection touches the draw order only, never the graph index.
class SelectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CanvasEditor")

    /// Selected node ids in selection order, and the selected connection ("" for none).
    Q_PROPERTY(QStringList selectedNodeIds READ selectedNodeIds NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedConnectionId READ selectedConnectionId NOTIFY selectionChanged)
    /// The node under the pointer, else the one selected node, else "".
    Q_PROPERTY(QString highlightNodeId READ highlightNodeId NOTIFY highlightChanged)
    Q_PROPERTY(QString hoveredNodeId READ hoveredNodeId NOTIFY highlightChanged)
    /// The selection box in world units, while one is drawn (node panels hide meanwhile).
    Q_PROPERTY(QRectF box READ box NOTIFY boxChanged)
    Q_PROPERTY(bool boxVisible READ boxVisible NOTIFY boxChanged)

public:
    SelectionModel(const CanvasDocument *document, const GraphIndex *index,
                   ConnectionGeometry *connections, QObject *parent = nullptr);

    QStringList selectedNodeIds() const { return m_selection; }
    bool isSelected(const QString &id) const { return m_selectionSet.contains(id); }
    QString selectedConnectionId() const { return m_selectedConnection; }
    QString highlightNodeId() const { return m_highlight; }
    QString hoveredNodeId() const { return m_hovered; }
    QString hoveredPort() const { return m_hoveredPort; }
    bool isRelated(const QString &id) const { return m_related.contains(id); }
    QRectF box() const { return m_boxRect; }
    bool boxVisible() const { return m_box.has_value(); }

    /// Selects the nodes among `ids` that exist, in that order, and drops a selected connection.
    void select(const QStringList &ids);
    void selectConnection(const QString &id);
    void clear();
    /// Drops a selected connection without announcing it (a connection starts being drawn).
    void dropConnection();
    /// Announces the selection again without a change: what follows it reads it anew.
    void reaffirm();
    /// Forgets the selection and the hover (another board opens).
    void reset();
    /// The node list changed: ids that no longer exist leave, the draw order is made again.
    void followNodes();

    /// Node list places, bottom first: unselected nodes in list order, then selected ones.
    const QList<qsizetype> &drawOrder() const;

    /// Returns whether the hovered node changed.
    bool setHover(const QString &nodeId, const QString &port);
    void refreshHighlight();

    void beginBox(QPointF world, bool additive);
    void updateBox(QPointF world);
    void endBox();

signals:
    void selectionChanged();
    void highlightChanged();
    void boxChanged();
    /// Something drawn changed: the views are brought up to date on the next frame.
    void changed();

private:
    void apply(QStringList selection, const QString &connection);

    const CanvasDocument *m_document;
    const GraphIndex *m_index;
    ConnectionGeometry *m_connections;
    QStringList m_selection;
    QSet<QString> m_selectionSet;
    QString m_selectedConnection;
    QString m_hovered;
    QString m_hoveredPort;
    QString m_highlight;
    QSet<QString> m_related;
    mutable QList<qsizetype> m_drawOrder;
    mutable bool m_drawOrderStale = true;
    std::optional<BoxSelection> m_box;
    QRectF m_boxRect;
};
