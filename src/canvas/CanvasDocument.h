#pragma once

#include "CanvasRecords.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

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

// The editor's working copy of one board. open() waits for the store, turns interrupted
// generations into errors, resolves display addresses from storage keys and moves inline
// pictures into the picture store, then installs the result in one step. Every later change is
// written back to the store, a node drag once at its end, the viewport 500 ms after it settles.
class CanvasDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// Id of the opened board ("" before open()).
    Q_PROPERTY(QString projectId READ projectId NOTIFY loadedChanged)
    /// True once the working copy is installed.
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)
    /// The board's title as the store has it.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(int nodeCount READ nodeCount NOTIFY contentChanged)
    Q_PROPERTY(int connectionCount READ connectionCount NOTIFY contentChanged)

public:
    static inline const QString interruptedText =
        QStringLiteral("页面刷新后生成已中断，请重新生成。");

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

    /// A node's new place in a move, and its new size in a resize.
    struct Placement {
        qsizetype index = 0;
        QPointF position;
        std::optional<QSizeF> size;
    };

    void setNodes(QList<CanvasNode> nodes);
    /// Moves or resizes nodes where they are in the list (one frame of a drag or resize): the
    /// other records stay untouched, and nodesPlaced() names the changed ones.
    void placeNodes(const QList<Placement> &placements);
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
    /// Nodes moved or resized in place; the list keeps its length, order and ids.
    void nodesPlaced(const QStringList &ids);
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

    QPointer<CanvasStore> m_store;
    QString m_projectId;
    bool m_loaded = false;
    quint64 m_attempt = 0;
    QList<CanvasNode> m_nodes;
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
