#pragma once

#include "CanvasClipboard.h"
#include "CanvasNodeModel.h"
#include "CanvasTexts.h"
#include "ConnectionRules.h"
#include "MinimapLayout.h"
#include "ResizeRules.h"

#include <QObject>
#include <QPointF>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <functional>

class CanvasDocument;
struct CanvasChange;
class CanvasHistory;
class CanvasStore;
class CanvasTheme;
class ConnectionDraft;
class ConnectionGeometry;
class EditorViewport;
class GraphIndex;
class GroupMotion;
class InlineTextSession;
class PointerGesture;
class ReferenceBadges;
class SelectionModel;

// The canvas editor of one page. It owns the working copy (`document`), the view transform
// (`viewport`), the node delegates' model (`nodes`), the connection curves (`connections`) and
// the canvas colours (`theme`); these objects live as long as the editor, and opening another
// board swaps their data. Pointer input arrives in canvas-area pixels from CanvasInputArea; pan,
// drag, resize and connection moves are applied once per frame in applyFrame(). The editor's
// concerns live in small objects it owns: the graph index, the selection, the pointer gesture,
// the connection draft, the inline text session and the group motion; the editor wires them to
// each other and turns their state into node views.
Q_MOC_INCLUDE("CanvasDocument.h")
Q_MOC_INCLUDE("CanvasTheme.h")
Q_MOC_INCLUDE("ConnectionDraft.h")
Q_MOC_INCLUDE("ConnectionGeometry.h")
Q_MOC_INCLUDE("EditorViewport.h")
Q_MOC_INCLUDE("GraphIndex.h")
Q_MOC_INCLUDE("GroupMotion.h")
Q_MOC_INCLUDE("InlineTextSession.h")
Q_MOC_INCLUDE("PointerGesture.h")
Q_MOC_INCLUDE("SelectionModel.h")

class QTimer;

class CanvasEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CanvasDocument *document READ document CONSTANT)
    Q_PROPERTY(EditorViewport *viewport READ viewport CONSTANT)
    Q_PROPERTY(CanvasNodeModel *nodes READ nodes CONSTANT)
    Q_PROPERTY(ConnectionGeometry *connections READ connections CONSTANT)
    Q_PROPERTY(CanvasTheme *theme READ theme CONSTANT)
    /// Node places, group membership and links of the opened board.
    Q_PROPERTY(GraphIndex *graph READ graph CONSTANT)
    /// Selected nodes or connection, draw order, hover and highlight, the selection box.
    Q_PROPERTY(SelectionModel *selection READ selection CONSTANT)
    /// The pointer gesture in progress and the canvas area's cursor.
    Q_PROPERTY(PointerGesture *gesture READ gesture CONSTANT)
    /// The connection being drawn and its "引用该节点生成" menu.
    Q_PROPERTY(ConnectionDraft *draft READ draft CONSTANT)
    /// The text node edited in place.
    Q_PROPERTY(InlineTextSession *textSession READ textSession CONSTANT)
    /// Opening and closing picture groups.
    Q_PROPERTY(GroupMotion *groupMotion READ groupMotion CONSTANT)
    /// The board is installed (false while it loads: the page shows its skeleton).
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    /// "dots", "lines" or "blank".
    Q_PROPERTY(QString backgroundMode READ backgroundMode NOTIFY appearanceChanged)
    Q_PROPERTY(bool showImageInfo READ showImageInfo NOTIFY appearanceChanged)
    /// The minimap is shown; off whenever a board is opened.
    Q_PROPERTY(bool minimapVisible READ minimapVisible WRITE setMinimapVisible NOTIFY
                   minimapVisibleChanged)
    /// The node whose panel is open ("" for none); the panels themselves come later.
    Q_PROPERTY(QString panelNodeId READ panelNodeId NOTIFY panelNodeIdChanged)
    /// Undo and redo have a step to take.
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY historyChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY historyChanged)
    /// The right-click menu: its kind ("node" or "connection"), target and canvas-area point.
    Q_PROPERTY(bool contextMenuOpen READ contextMenuOpen NOTIFY contextMenuChanged)
    Q_PROPERTY(QString contextMenuKind READ contextMenuKind NOTIFY contextMenuChanged)
    Q_PROPERTY(QString contextMenuTargetId READ contextMenuTargetId NOTIFY contextMenuChanged)
    Q_PROPERTY(QPointF contextMenuPosition READ contextMenuPosition NOTIFY contextMenuChanged)

public:
    using Clock = std::function<qint64()>;

    /// Below this scale every node is drawn as a plain shape instead of a delegate.
    static constexpr double OverviewScale = 0.2;
    /// New delegates made per frame; the rest wait as plain shapes for the next frame.
    static constexpr int CreationBudget = 48;
    /// Time a frame may spend giving nodes that came into view a delegate (new or reused); the
    /// rest wait as plain shapes for the next frame. The board's first view is not limited.
    static constexpr int PlacementMs = 4;
    /// Nodes one frame must have drawn since the last settle for viewSettled() to be worth it.
    static constexpr int SettleReleaseNodes = 100;
    /// Port hit area and corner handle size, in world units.
    static constexpr double PortSize = 48;
    static constexpr double HandleSize = 28;
    static inline const QString ConfigPairWarning = CanvasTexts::ConfigPairWarning;

    /// A node without a delegate this frame, drawn as a shape with a simple face: its picture
    /// (`address`, the picture's display address; `stretch` when its aspect is free) or its
    /// text as lines (`text` at `fontSize`).
    struct Silhouette {
        QRectF box;
        bool picture = false;
        bool highlighted = false;
        QString address;
        bool stretch = false;
        QString text;
        double fontSize = 0;
        bool operator==(const Silhouette &other) const = default;
    };
    static Silhouette silhouetteOf(const CanvasNode &node, bool highlighted);

    /// What lies under a canvas-area point.
    struct Hit {
        enum Kind { Empty, Port, Corner, Body, Connection } kind = Empty;
        QString id;
        ConnectionRules::Port port = ConnectionRules::Port::Source;
        ResizeRules::Corner corner = ResizeRules::Corner::BottomRight;
    };

    explicit CanvasEditor(QObject *parent = nullptr);
    CanvasEditor(CanvasStore *store, QObject *parent = nullptr, int viewportDelayMs = 500,
                 int textWriteDelayMs = 200);
    ~CanvasEditor() override;

    CanvasDocument *document() const { return m_document; }
    EditorViewport *viewport() const { return m_viewport; }
    CanvasNodeModel *nodes() const { return m_nodes; }
    ConnectionGeometry *connections() const { return m_connections; }
    CanvasTheme *theme() const { return m_theme; }
    GraphIndex *graph() const { return m_graph; }
    /// The reference badges of material nodes, also the board's input graph.
    ReferenceBadges *badges() const { return m_badges; }
    SelectionModel *selection() const { return m_selection; }
    PointerGesture *gesture() const { return m_gesture; }
    ConnectionDraft *draft() const { return m_draft; }
    InlineTextSession *textSession() const { return m_textSession; }
    GroupMotion *groupMotion() const { return m_groupMotion; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    CanvasHistory *history() const { return m_history; }
    /// Where paste reads the system clipboard (tests hand in their own).
    void setClipboardReader(CanvasClipboard::SystemReader reader) {
        m_readClipboard = std::move(reader);
    }

    bool loaded() const;
    QString backgroundMode() const;
    bool showImageInfo() const;
    bool minimapVisible() const { return m_minimapVisible; }
    void setMinimapVisible(bool visible);
    QString panelNodeId() const { return m_panelNode; }
    bool canUndo() const;
    bool canRedo() const;
    bool contextMenuOpen() const { return !m_contextMenuKind.isEmpty(); }
    QString contextMenuKind() const { return m_contextMenuKind; }
    QString contextMenuTargetId() const { return m_contextMenuTarget; }
    QPointF contextMenuPosition() const { return m_contextMenuPosition; }

    /// Opens a board (through the working copy); editor state starts afresh.
    Q_INVOKABLE void open(const QString &projectId);

    // Pointer input in canvas-area pixels.
    bool pointerPress(QPointF point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void pointerMove(QPointF point);
    void pointerRelease(QPointF point, Qt::MouseButton button);
    /// Lost capture or window focus: ends the gesture without applying a final position.
    void pointerCancel();
    void hoverMove(QPointF point);
    void hoverLeave();
    /// Something drawn over the board took the pointer at `point` (a node's own button): the
    /// hovered node stays hovered while the pointer is over it, so what its hover shows stays.
    void hoverCovered(QPointF point);
    void wheel(QPointF point, double deltaY);
    void doubleClick(QPointF point);
    /// Applies the latest pointer position and brings the delegates up to date; called once per
    /// frame (the input area's polish), or directly where there is no window.
    void applyFrame();
    /// Nodes still wait for a delegate after the last frame's work: another frame is due.
    bool viewsPending() const { return m_viewsDirty; }
    Hit hitAt(QPointF point) const;

    // View operations.
    Q_INVOKABLE void zoomTo(double scale);
    /// Reset view ("重置视图"): the world origin at the centre at 100 %, or the content's middle
    /// when the origin's view would show no node.
    Q_INVOKABLE void resetView();
    /// "适应画布": every shown node in view, at most 100 %.
    Q_INVOKABLE void fitAll();
    /// "适应选中": the selected nodes in view, at most 200 %; nothing without a selection.
    Q_INVOKABLE void fitSelection();
    /// Centres a node at the current zoom and selects it alone.
    Q_INVOKABLE void focusNode(const QString &id);
    Q_INVOKABLE QPointF viewCentre() const;
    /// Where a new node of `box` goes: its own top-left when free, else the nearest free spot.
    QPointF freeSpotFor(const QRectF &box) const;
    /// Moves the view so the world point under a minimap pixel is at the centre.
    Q_INVOKABLE void centreOnMinimapPoint(QPointF minimapPoint);
    MinimapLayout minimapLayout() const;

    // Selection hooks for the editing layer.
    Q_INVOKABLE void selectOnly(const QString &id);
    Q_INVOKABLE void setSelection(const QStringList &ids);
    Q_INVOKABLE void selectConnection(const QString &id);
    Q_INVOKABLE void clearSelection();
    /// Opens a node's panel (its prompt dialog or composer).
    Q_INVOKABLE void openPanel(const QString &id);
    /// Closes the open node panel.
    Q_INVOKABLE void closePanel();
    /// The board's background pattern ("dots", "lines", "blank") and image information badge.
    Q_INVOKABLE void setBackgroundMode(const QString &mode);
    Q_INVOKABLE void setShowImageInfo(bool show);

    // Node actions.
    Q_INVOKABLE void toggleGroup(const QString &rootId);
    Q_INVOKABLE void setGroupPrimary(const QString &memberId);
    Q_INVOKABLE void requestRetry(const QString &id);
    Q_INVOKABLE void requestTextToImage(const QString &id);
    Q_INVOKABLE void beginTextEdit(const QString &id);
    /// Each change of the edited text; written 200 ms after the last one.
    Q_INVOKABLE void editText(const QString &text);
    /// Writes the latest text at once and ends editing.
    Q_INVOKABLE void endTextEdit();

    // Connection menu.
    Q_INVOKABLE void chooseMenuEntry(const QString &type);
    Q_INVOKABLE void closeConnectionMenu();
    /// Escape: ends inline editing, else closes the connection menu and the pending connection.
    Q_INVOKABLE void escape();

    // Editing. Every change is one undo step once 180 ms pass without another.
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    /// A node of `type` centred at the view centre, selected alone, its panel open unless it is
    /// a text or audio node.
    Q_INVOKABLE void addNode(const QString &type);
    /// Removes the nodes with the members of their groups and every connection touching them,
    /// then runs the cleanup pass keeping what undo may bring back.
    Q_INVOKABLE void deleteNodes(const QStringList &ids);
    /// The selected nodes, else the selected connection.
    Q_INVOKABLE void deleteSelection();
    Q_INVOKABLE void deleteConnection(const QString &id);
    /// A copy titled "<title> Copy" 36 units right and down, selected alone with its panel open.
    Q_INVOKABLE void duplicateNode(const QString &id);
    /// The selected nodes and the connections among them become the internal clipboard.
    Q_INVOKABLE void copySelection();
    /// The internal clipboard around the view centre, else a picture or text from the system
    /// clipboard.
    Q_INVOKABLE void paste();
    /// Every node, hidden group members included.
    Q_INVOKABLE void selectAll();
    /// Asks for confirmation: emits clearBoardRequested(); the page's "清空画布？" dialog calls
    /// confirmClearBoard().
    Q_INVOKABLE void clearBoard();
    /// Empties nodes and connections (one undo step) and runs the cleanup pass.
    Q_INVOKABLE void confirmClearBoard();
    Q_INVOKABLE void closeContextMenu();
    /// A key pressed anywhere in the editor page; `focusItem` is the window's focus item.
    /// Returns true when the key was a shortcut (its default action is then suppressed).
    Q_INVOKABLE bool handleKey(int key, int modifiers, QObject *focusItem);

    const QList<Silhouette> &silhouettes() const { return m_silhouettes; }

signals:
    void loadedChanged();
    void appearanceChanged();
    void minimapVisibleChanged();
    void panelNodeIdChanged();
    /// Something waits for the next frame (applyFrame).
    void frameRequested();
    /// The view has stood still for a moment after moving, and some frame since the last settle
    /// drew at least SettleReleaseNodes nodes: what was built to draw the way there can go.
    /// Handlers run before the freed heap is handed back to the system.
    void viewSettled();
    void silhouettesChanged();
    /// Node positions, sizes or the node list changed: the minimap redraws its nodes.
    void minimapChanged();
    /// The opened board does not exist.
    void notFound();
    /// "重试" on a failed node.
    void retryRequested(const QString &nodeId);
    /// "生图" on a text node.
    void textToImageRequested(const QString &nodeId);
    /// Double-click on a picture.
    void pictureViewRequested(const QString &nodeId);
    /// Right-click on a node or connection ("node" or "connection"), at a canvas-area point.
    void contextMenuRequested(const QString &kind, const QString &id, QPointF point);
    /// Any press, pan or zoom closes an open context menu.
    void contextMenuDismissed();
    /// Primary press with Ctrl or Meta on empty canvas: a box selection starts at a world point.
    void boxSelectionStarted(QPointF world, bool additive);
    void historyChanged();
    void contextMenuChanged();
    /// clearBoard() asks the page to confirm with "清空画布？".
    void clearBoardRequested();
    /// Nodes left the board: dialogs, tools and runs of these nodes let go of them.
    void nodesDeleted(const QStringList &ids);
    /// The board was cleared: every node dialog closes and no run is tracked any more.
    void boardCleared();
    /// Escape: the node dialogs (information, crop, local edit) and the hover toolbar close.
    void overlaysDismissed();
    /// Tab on the board with one node selected: keyboard focus moves into that node's toolbar.
    void toolbarFocusRequested(const QString &nodeId);

private:
    void onLoadedChanged();
    void onDocumentChanged(const CanvasChange &change);
    void followContent();
    void requestFrame();
    void markViewsDirty();
    /// Like markViewsDirty() for a move of the view alone, which leaves the overview's list as
    /// it is.
    void markViewMoved();
    void applyPointer(bool final);
    void syncViews();
    NodeView viewOf(const CanvasNode &node, qsizetype index) const;
    const CanvasNode *node(const QString &id) const;
    void setHover(const QString &nodeId, const QString &port);
    bool portsShown(const CanvasNode &node) const;
    bool highlighted(const QString &id) const;
    /// The open panel's node, else the hovered node, else the one selected node.
    QString badgeFocus() const;
    void pressNode(const QString &id, Qt::KeyboardModifiers modifiers);
    void clickNode(const QString &id);
    void clickEmptyCanvas();
    void startConnection(const QString &nodeId, ConnectionRules::Port port);
    void finishConnection(QPointF world);
    void createConnection(const CanvasNode &start, const CanvasNode &other,
                          ConnectionRules::Port port);
    void setPanelNode(const QString &id);
    qint64 now() const { return m_clock(); }
    void openContextMenu(const QString &kind, const QString &id, QPointF point);
    void insertNode(const CanvasNode &node, bool openPanel);
    /// The node moved off the nodes it would cover.
    CanvasNode placedFree(CanvasNode node) const;
    /// World boxes of the nodes shown on the board (hidden group members left out).
    QList<QRectF> shownBoxes(const QSet<QString> &only = {}) const;
    void fitBoxes(const QList<QRectF> &boxes, double maxScale);
    void pasteSystemClipboard();
    void pastePicture(const QByteArray &bytes, const QString &type);
    void runCleanup();

    CanvasDocument *m_document;
    EditorViewport *m_viewport;
    CanvasNodeModel *m_nodes;
    ConnectionGeometry *m_connections;
    CanvasTheme *m_theme;
    Clock m_clock;
    GraphIndex *m_graph;
    SelectionModel *m_selection;
    PointerGesture *m_gesture;
    ConnectionDraft *m_draft;
    InlineTextSession *m_textSession;
    GroupMotion *m_groupMotion;
    CanvasHistory *m_history;
    ReferenceBadges *m_badges;

    QString m_panelNode;
    bool m_minimapVisible = false;
    bool m_frameRequested = false;
    bool m_viewsDirty = true;
    // The overview's list was built from the board as it is: only the view has moved since.
    bool m_overviewCurrent = false;
    // From loading until every node of the first view has its delegate.
    bool m_opening = false;
    QList<Silhouette> m_silhouettes;
    // Runs out once the view has stood still: what zooming and panning freed goes back to the
    // system then, not in the middle of a gesture.
    QTimer *m_viewSettling;
    // Nodes drawn by the last frame, and the most drawn by one frame since the last settle.
    qsizetype m_drawnNodes = 0;
    qsizetype m_drawnPeak = 0;

    CanvasClipboard::SystemReader m_readClipboard = CanvasClipboard::readSystem;
    QString m_contextMenuKind;
    QString m_contextMenuTarget;
    QPointF m_contextMenuPosition;
};
