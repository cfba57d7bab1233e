#pragma once

#include "CanvasRecords.h"
#include "ConnectionRules.h"

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>
#include <optional>

class CanvasDocument;
class ConnectionGeometry;
class GraphIndex;

// A connection being drawn from a port: the node it starts at, the loose end, the node it would
// join if released now, the dashed preview, and the "引用该节点生成" menu that opens when it is
// released over empty canvas.
class ConnectionDraft : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CanvasEditor")

    /// A connection is being drawn from a port (until release or the end of its menu).
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
    Q_PROPERTY(QString dropCandidateId READ dropCandidateId NOTIFY connectingChanged)
    /// The menu and its world position.
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuChanged)
    Q_PROPERTY(QPointF menuPosition READ menuPosition NOTIFY menuChanged)

public:
    /// What a release over `world` comes to.
    struct Release {
        enum Kind {
            /// Nothing was being drawn, or the start node is gone.
            Nothing,
            /// The draft joins `start` and `candidate` (copies: the draft has ended).
            Join,
            /// Released on or beside a node that cannot be joined: the draft has ended.
            Dropped,
            /// Released over empty canvas: the menu is open.
            Menu
        } kind = Nothing;
        CanvasNode start;
        CanvasNode candidate;
        ConnectionRules::Port port = ConnectionRules::Port::Source;
    };

    ConnectionDraft(const CanvasDocument *document, const GraphIndex *index,
                    ConnectionGeometry *connections, QObject *parent = nullptr);

    bool connecting() const { return m_pending.has_value(); }
    QString dropCandidateId() const { return m_pending ? m_pending->candidate : QString(); }
    bool isCandidate(const QString &id) const { return m_pending && id == m_pending->candidate; }
    bool menuOpen() const { return m_menuOpen; }
    QPointF menuPosition() const { return m_menuPosition; }
    QString startId() const { return m_pending ? m_pending->startId : QString(); }
    ConnectionRules::Port port() const {
        return m_pending ? m_pending->port : ConnectionRules::Port::Source;
    }

    void start(const QString &nodeId, ConnectionRules::Port port, QPointF world);
    /// The loose end follows the pointer; `k` is the view scale (the reach of a candidate).
    void update(QPointF world, double k);
    Release release(QPointF world, double k);
    void end();
    void setMenu(bool open, QPointF world = {});
    /// The menu closes and the draft ends.
    void close();
    /// Another board opens: the draft, its preview and its menu go.
    void reset();

signals:
    void connectingChanged();
    void menuChanged();
    /// Something drawn changed: the views are brought up to date on the next frame.
    void changed();

private:
    struct Pending {
        QString startId;
        ConnectionRules::Port port = ConnectionRules::Port::Source;
        QPointF world;
        QString candidate;
    };

    void refreshPreview();

    const CanvasDocument *m_document;
    const GraphIndex *m_index;
    ConnectionGeometry *m_connections;
    std::optional<Pending> m_pending;
    bool m_menuOpen = false;
    QPointF m_menuPosition;
};
