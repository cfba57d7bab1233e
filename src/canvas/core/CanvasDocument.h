#pragma once

#include "CanvasRecords.h"
#include "CanvasTexts.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <functional>

class CanvasStore;

// The parts of the working copy that undo restores. The lists are implicitly shared, so holding
// one costs a reference count, never a copy of the board.
struct CanvasContent {
    QList<CanvasNode> nodes;
    QList<CanvasConnection> connections;
    QList<ChatSession> chatSessions;
    std::optional<QString> activeChatId;
    QString backgroundMode;
    bool showImageInfo = false;

    /// The same lists (by reference, not by value) and the same settings.
    bool sameAs(const CanvasContent &other) const;
};

// What one edit of the working copy changed. Views redo only the part a change names.
struct CanvasChange {
    enum class Kind {
        /// Everything may have changed (open, undo, redo, a whole list replaced).
        Reset,
        /// The records of `nodeIds` changed in place.
        Updated,
        /// Only the position or size of `nodeIds` changed.
        Moved,
        /// `nodeIds` and `connectionIds` were appended.
        Inserted,
        /// `nodeIds` and the connections that touched them are gone.
        Removed,
        /// Connections were added or removed; `connectionIds` names the added ones.
        Connections,
    };
    Kind kind = Kind::Reset;
    QStringList nodeIds;
    QStringList connectionIds;
    /// Updated: a kind or a group link (members, root, expanded) changed as well.
    bool linksChanged = false;
    /// Inserted: the new nodes become the selection.
    bool select = false;
    /// Inserted with select: the node whose settings panel opens ("" for none).
    QString panelNodeId;
};
Q_DECLARE_METATYPE(CanvasChange)

// How inserted nodes are shown: as the new selection, with one node's settings panel open.
struct CanvasInsertOptions {
    bool select = false;
    QString panelNodeId;
};

// The editor's working copy of one board. open() waits for the store, turns interrupted
// generations into errors, resolves display addresses from storage keys and moves inline
// pictures into the picture store, then installs the result in one step. Every later change is
// written back to the store, a node drag once at its end, the viewport 500 ms after it settles.
class CanvasDocument : public QObject {
    Q_OBJECT

    /// Id of the opened board ("" before open()).
    Q_PROPERTY(QString projectId READ projectId NOTIFY loadedChanged)
    /// True once the working copy is installed.
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)
    /// The board's title as the store has it.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(int nodeCount READ nodeCount NOTIFY contentChanged)
    Q_PROPERTY(int connectionCount READ connectionCount NOTIFY contentChanged)

public:
    static inline const QString interruptedText = CanvasTexts::Interrupted;

    /// Works on the program's canvas store.
    explicit CanvasDocument(QObject *parent = nullptr);
    CanvasDocument(CanvasStore *store, QObject *parent = nullptr, int viewportDelayMs = 500);
    ~CanvasDocument() override;

    Q_INVOKABLE void open(const QString &projectId);

    QString projectId() const { return m_projectId; }
    bool isLoaded() const { return m_loaded; }
    QString title() const;
    int nodeCount() const { return int(m_nodes.size()); }
    int connectionCount() const { return int(m_connections.size()); }

    const QList<CanvasNode> &nodes() const { return m_nodes; }
    const QList<CanvasConnection> &connections() const { return m_connections; }
    const QList<ChatSession> &chatSessions() const { return m_chatSessions; }
    std::optional<QString> activeChatId() const { return m_activeChatId; }
    QString backgroundMode() const { return m_backgroundMode; }
    bool showImageInfo() const { return m_showImageInfo; }
    CanvasViewport viewport() const { return m_viewport; }
    CanvasContent content() const;
    CanvasStore *store() const;
    bool nodeDragActive() const { return m_dragging; }

    /// Position of the first node with `id` in nodes(), or -1.
    qsizetype indexOf(const QString &id) const { return m_index.value(id, -1); }
    /// The first node with `id`, or nullptr. Valid until the next change.
    const CanvasNode *node(const QString &id) const;

    // Granular edits. Each costs work for the nodes it names (plus one write-back), announces
    // exactly what it changed through changed(), and is one change for undo like any other.

    /// Applies `edit` to the node with `id` (its id stays). False when there is no such node.
    bool updateNode(const QString &id, const std::function<void(CanvasNode &)> &edit);
    /// Applies `edit` to each node of `ids` that exists, as one change. False when none does.
    bool updateNodes(const QStringList &ids, const std::function<void(CanvasNode &)> &edit);
    /// Sets the boxes of the named nodes (position and size).
    void moveNodes(const QHash<QString, QRectF> &boxes);
    /// Appends nodes and connections in one step.
    void insert(const QList<CanvasNode> &nodes, const QList<CanvasConnection> &connections = {},
                const CanvasInsertOptions &options = {});
    /// Removes the nodes of `ids` and every connection that touches one of them.
    void removeNodes(const QStringList &ids);
    /// Appends one connection.
    void addConnection(const CanvasConnection &connection);

    void setNodes(QList<CanvasNode> nodes);
    void setConnections(QList<CanvasConnection> connections);
    void setChatSessions(QList<ChatSession> sessions);
    void setActiveChatId(std::optional<QString> id);
    void setBackgroundMode(const QString &mode);
    void setShowImageInfo(bool show);
    /// Replaces all parts at once (undo, redo) with one write-back.
    void setContent(const CanvasContent &content);
    /// While a node drag runs, node changes are held back and written once when it ends.
    void beginNodeDrag();
    void endNodeDrag();
    void setViewport(const CanvasViewport &viewport);

signals:
    void loadedChanged();
    void titleChanged();
    void contentChanged();
    /// What the last edit changed; contentChanged follows it.
    void changed(const CanvasChange &change);
    /// backgroundMode or showImageInfo changed.
    void appearanceChanged();
    /// Any part of the content changed and was handed to the store (a drag: once, at its end).
    void edited();
    /// The opened id is not in the store: the page goes back to the list.
    void notFound();

private:
    void load(const QString &projectId, quint64 attempt);
    void install(CanvasProject project, bool changedWhileLoading);
    void writeBack();
    void writeViewport();
    void rebuildIndex();
    void announce(const CanvasChange &change);

    QPointer<CanvasStore> m_store;
    QString m_projectId;
    bool m_loaded = false;
    quint64 m_attempt = 0;
    QList<CanvasNode> m_nodes;
    QHash<QString, qsizetype> m_index;
    QList<CanvasConnection> m_connections;
    QList<ChatSession> m_chatSessions;
    std::optional<QString> m_activeChatId;
    QString m_backgroundMode = QStringLiteral("lines");
    bool m_showImageInfo = false;
    CanvasViewport m_viewport;
    bool m_dragging = false;
    bool m_changedDuringDrag = false;
    QTimer m_viewportTimer;
    QMetaObject::Connection m_waitForStore;
};
