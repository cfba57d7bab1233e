/*
 * Turns pointer, wheel and command input into changes of the document, the viewport and the
 * selection, and turns their state into the node views and silhouettes to draw. A press is
 * classified by hitAt and starts a gesture; moves are only recorded, and applyFrame applies the
 * latest one once per frame. Document changes come back through onDocumentChanged, which updates
 * the graph index first because the other helpers look nodes up in it. Changes to what is drawn
 * set a dirty flag and request one frame, in which syncViews rebuilds the views.
 */
#include "CanvasEditor.h"

#include "ByteFormat.h"
#include "CanvasDocument.h"
#include "CanvasHistory.h"
#include "CanvasStore.h"
#include "CanvasTheme.h"
#include "ConfigNodeDefaults.h"
#include "ConnectionDraft.h"
#include "ConnectionGeometry.h"
#include "EditorViewport.h"
#include "FreeMemory.h"
#include "GraphIndex.h"
#include "GroupMotion.h"
#include "Ids.h"
#include "ImageGroupLayout.h"
#include "InlineTextSession.h"
#include "NodeGeometry.h"
#include "NodePlacement.h"
#include "PointerGesture.h"
#include "ReferenceBadges.h"
#include "SelectionModel.h"
#include "ToastService.h"
#include "ViewportMath.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
const QString SourcePort = QStringLiteral("source");
const QString TargetPort = QStringLiteral("target");
// How long the view stands still before freed memory is handed back.
constexpr int ViewSettledMs = 1500;

// The order of the tests decides: a config node keeps its type whatever its status, and the root
// of an image group stays "group" even while loading. A plain image with status "loading" gives
// "loading", and its type only once that status has passed.
QString bodyKind(const CanvasNode &node) {
    if (node.is(NodeKind::Config))
        return node.type.text();
    if (node.is(NodeKind::Image) && ImageGroupLayout::isGroupRoot(node))
        return QStringLiteral("group");
    QString status = node.status();
    if (status == QLatin1String("loading") || status == QLatin1String("error"))
        return status;
    if (node.type.isKnown())
        return node.type.text();
    return QStringLiteral("unknown");
}

// Missing, non-numeric and non-finite values all become 0, which the callers treat as "not set".
double metadataNumber(const CanvasNode &node, const char *field) {
    const QJsonValue value = node.metadata.value(QLatin1String(field));
    return value.isDouble() && std::isfinite(value.toDouble()) ? value.toDouble() : 0;
}

QString imageInfo(const CanvasNode &node, const QRectF &box) {
    double width = metadataNumber(node, "naturalWidth");
    double height = metadataNumber(node, "naturalHeight");
    if (width <= 0 || height <= 0) {
        width = box.width();
        height = box.height();
    }
    QString text = QStringLiteral("%1 x %2").arg(std::llround(width)).arg(std::llround(height));
    const QString bytes = formatBytes(metadataNumber(node, "bytes"));
    if (!bytes.isEmpty())
        text += QStringLiteral(" · ") + bytes;
    return text;
}

// The target is a square in world units, so on screen it shrinks and grows with the zoom.
bool nearPort(QPointF world, QPointF port) {
    const double reach = CanvasEditor::PortSize / 2;
    return std::fabs(world.x() - port.x()) <= reach && std::fabs(world.y() - port.y()) <= reach;
}

bool nearCorner(QPointF world, QPointF corner) {
    const double reach = CanvasEditor::HandleSize / 2;
    return std::fabs(world.x() - corner.x()) <= reach && std::fabs(world.y() - corner.y()) <= reach;
}
} // namespace

CanvasEditor::CanvasEditor(QObject *parent)
    : CanvasEditor(CanvasStore::instance(), parent) {}

// Members are initialised in the order the class declares them, not in the order of this list, so
// the document, the graph and the connections must be declared before the helpers that receive
// them. The helpers are children of the editor and are deleted with it.
CanvasEditor::CanvasEditor(CanvasStore *store, QObject *parent, int viewportDelayMs,
                           int textWriteDelayMs)
    : QObject(parent)
    , m_document(new CanvasDocument(store, this, viewportDelayMs))
    , m_viewport(new EditorViewport(this))
    , m_nodes(new CanvasNodeModel(this))
    , m_connections(new ConnectionGeometry(this))
    , m_theme(new CanvasTheme(this))
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_graph(new GraphIndex(m_document, this))
    , m_selection(new SelectionModel(m_document, m_graph, m_connections, this))
    , m_gesture(new PointerGesture(this))
    , m_draft(new ConnectionDraft(m_document, m_graph, m_connections, this))
    , m_textSession(new InlineTextSession(m_document, m_graph, textWriteDelayMs, this))
    , m_groupMotion(new GroupMotion(
          m_graph, [this] { return now(); }, this))
    , m_history(new CanvasHistory(m_document, this))
    , m_badges(new ReferenceBadges(m_document, this))
    , m_viewSettling(new QTimer(this)) {
    m_viewSettling->setSingleShot(true);
    m_viewSettling->setInterval(ViewSettledMs);
    // The peak is the largest number of nodes drawn since the last settling. If 400 were drawn
    // during a pan and 20 remain, 400 decides whether viewSettled is sent, and the next round
    // starts from 20. Freed memory is handed back in either case.
    connect(m_viewSettling, &QTimer::timeout, this, [this] {
        // Releasing what a few nodes were drawn with frees little, and rebuilding it costs a frame.
        if (m_drawnPeak >= SettleReleaseNodes)
            emit viewSettled();
        m_drawnPeak = m_drawnNodes;
        FreeMemory::releaseInBackground();
    });
    connect(m_badges, &ReferenceBadges::changed, this, &CanvasEditor::markViewsDirty);
    connect(this, &CanvasEditor::panelNodeIdChanged, this, &CanvasEditor::markViewsDirty);
    connect(m_document, &CanvasDocument::loadedChanged, this, &CanvasEditor::onLoadedChanged);
    connect(m_document, &CanvasDocument::changed, this, &CanvasEditor::onDocumentChanged);
    connect(m_document, &CanvasDocument::notFound, this, &CanvasEditor::notFound);
    connect(m_document, &CanvasDocument::appearanceChanged, this, [this] {
        markViewsDirty();
        emit appearanceChanged();
    });
    // moved is what reaches the document to be saved; changed below only serves the drawing.
    connect(m_viewport, &EditorViewport::moved, this, [this] {
        m_document->setViewport(m_viewport->value());
        emit contextMenuDismissed();
    });
    connect(m_viewport, &EditorViewport::changed, this, [this] {
        m_connections->setScale(m_viewport->k());
        // Not markViewsDirty: a pan or zoom leaves the overview's shapes as they are, so a current
        // overview can be kept.
        markViewMoved();
        // Starting a running timer restarts it, so the timeout comes 1.5 s after the last change,
        // not the first.
        m_viewSettling->start();
    });
    connect(m_viewport, &EditorViewport::areaChanged, this, &CanvasEditor::markViewsDirty);

    // Each of these helpers holds state that viewOf or syncViews reads, so a change in one makes
    // the built views stale.
    connect(m_selection, &SelectionModel::changed, this, &CanvasEditor::markViewsDirty);
    connect(m_draft, &ConnectionDraft::changed, this, &CanvasEditor::markViewsDirty);
    connect(m_textSession, &InlineTextSession::nodeIdChanged, this, &CanvasEditor::markViewsDirty);
    connect(m_groupMotion, &GroupMotion::marksChanged, this, &CanvasEditor::markViewsDirty);

    connect(m_history, &CanvasHistory::availabilityChanged, this, &CanvasEditor::historyChanged);
    connect(m_history, &CanvasHistory::applied, this, [this] {
        clearSelection();
        closeContextMenu();
    });
    // The editor listens to its own signals: emitting a request or a dismissal, as pointerPress
    // does, also opens or closes the menu here.
    connect(this, &CanvasEditor::contextMenuRequested, this, &CanvasEditor::openContextMenu);
    connect(this, &CanvasEditor::contextMenuDismissed, this, &CanvasEditor::closeContextMenu);
}

// Text still waiting for its delayed write would be lost without this flush.
CanvasEditor::~CanvasEditor() {
    // Before the document goes with the other children.
    m_textSession->flush();
}

bool CanvasEditor::loaded() const {
    return m_document->isLoaded();
}

QString CanvasEditor::backgroundMode() const {
    return m_document->backgroundMode();
}

bool CanvasEditor::showImageInfo() const {
    return m_document->showImageInfo();
}

void CanvasEditor::setMinimapVisible(bool visible) {
    if (m_minimapVisible == visible)
        return;
    m_minimapVisible = visible;
    emit minimapVisibleChanged();
}

// Leaves the old board before opening the new one. Pending text is flushed and a running drag
// ended first, while the document still holds the board they belong to; only then is the per-board
// state cleared.
void CanvasEditor::open(const QString &projectId) {
    m_textSession->flush();
    pointerCancel();
    m_selection->reset();
    m_draft->reset();
    // Cleared directly so that the signal below goes out after the other state has been reset, and
    // goes out even if no panel was open.
    m_panelNode.clear();
    m_textSession->drop();
    m_groupMotion->reset();
    m_selection->endBox();
    closeContextMenu();
    setMinimapVisible(false);
    emit panelNodeIdChanged();
    m_document->open(projectId);
    // The document may finish loading later, so onLoadedChanged resets the history once more when
    // the content is in place.
    m_history->reset();
}

// The graph must be rebuilt before followContent, which passes its places and hidden nodes to the
// connections. The signal is forwarded on unloading as well, when there is nothing to restore.
void CanvasEditor::onLoadedChanged() {
    if (m_document->isLoaded()) {
        m_viewport->restore(m_document->viewport());
        m_connections->setScale(m_viewport->k());
        m_history->reset();
        m_graph->rebuild();
        m_badges->reset();
        // Lifts the time limit on creating delegates until syncViews finds no node waiting.
        m_opening = true;
        followContent();
    }
    emit loadedChanged();
}

// Brings the helpers in line with a document change. Graph and badges follow first, then one of
// two paths: a cheap one for changes that keep ids and links, such as each frame of a drag, and a
// full rebuild for the rest.
void CanvasEditor::onDocumentChanged(const CanvasChange &change) {
    using Kind = CanvasChange::Kind;
    m_graph->follow(change);
    m_badges->follow(change);
    if (change.kind == Kind::Moved || (change.kind == Kind::Updated && !change.linksChanged)) {
        // Ids and group links stay: only the named nodes' curves follow.
        m_connections->updateNodes(m_document->nodes(), m_graph->places(), change.nodeIds);
        markViewsDirty();
        emit minimapChanged();
        return;
    }
    followContent();
    // Selecting comes last because the graph and the selection must already know the new nodes. An
    // empty panelNodeId closes an open panel.
    if (change.kind == Kind::Inserted && change.select) {
        setSelection(change.nodeIds);
        setPanelNode(change.panelNodeId);
    }
}

// Full update after nodes or links were added, removed or replaced. Curves are rebuilt before the
// highlight is refreshed.
void CanvasEditor::followContent() {
    m_groupMotion->followNodes();
    m_connections->rebuild(m_document->nodes(), m_graph->places(), m_document->connections(),
                           m_graph->hidden());
    // Ids that no longer exist leave the editor's state.
    m_selection->followNodes();
    // An empty id means "nothing set" and does not count as gone; otherwise each pass would end
    // states that were not active.
    const auto gone = [this](const QString &id) { return !id.isEmpty() && !m_graph->contains(id); };
    if (gone(m_panelNode))
        setPanelNode({});
    // Dropped rather than ended, since the node the text belonged to no longer exists.
    if (gone(m_textSession->nodeId()))
        m_textSession->drop();
    if (gone(m_draft->startId()))
        m_draft->end();
    m_selection->refreshHighlight();
    markViewsDirty();
    emit minimapChanged();
}

// Null for an unknown id, so ids kept across document changes must be checked by the caller.
const CanvasNode *CanvasEditor::node(const QString &id) const {
    return m_graph->node(id);
}

// Sends one signal however many changes arrive; further requests are absorbed until applyFrame has
// run.
void CanvasEditor::requestFrame() {
    if (m_frameRequested)
        return;
    m_frameRequested = true;
    emit frameRequested();
}

// For changes to nodes or their marks. It also discards the overview, which markViewMoved alone
// would keep, so a change that affects silhouettes has to come through here.
void CanvasEditor::markViewsDirty() {
    m_overviewCurrent = false;
    markViewMoved();
}

void CanvasEditor::markViewMoved() {
    m_viewsDirty = true;
    requestFrame();
}

// Pointer input goes first because it moves nodes or the view and so marks the views dirty;
// syncViews then shows the result in the same frame. Ten moves between two frames cost one
// document change, made with the latest point.
void CanvasEditor::applyFrame() {
    if (m_gesture->takePending())
        applyPointer(false);
    if (m_viewsDirty) {
        // Cleared before the call, because syncViews sets it again when nodes are left waiting.
        m_viewsDirty = false;
        syncViews();
    }
    // Requests made meanwhile are served by this frame, except for nodes still waiting for a
    // delegate: the next frame takes them.
    m_frameRequested = m_viewsDirty;
}

// Chooses what is drawn: full views for nodes in sight, or plain silhouettes for the whole board
// below OverviewScale. The badge focus is set first, as viewOf reads the badges.
void CanvasEditor::syncViews() {
    const QList<CanvasNode> &nodes = m_document->nodes();
    m_badges->setFocusNodeId(badgeFocus());
    // The overview draws every node as a shape, in view or not: the list then stays the same
    // while the view moves, and the scene graph clips what is off screen.
    const bool overview = m_document->isLoaded() && m_viewport->k() < OverviewScale;
    // Nothing but the view has moved since the overview was built, so its list still holds.
    if (overview && m_overviewCurrent)
        return;
    QList<NodeView> views;
    QList<Silhouette> silhouettes;
    if (m_document->isLoaded()) {
        const QRectF cull = ViewportMath::cullRect(m_viewport->value(), m_viewport->area());
        // Topmost first, so the nodes on top get their delegates first.
        const QList<qsizetype> &drawOrder = m_selection->drawOrder();
        for (qsizetype order = drawOrder.size() - 1; order >= 0; --order) {
            const qsizetype i = drawOrder[order];
            const CanvasNode &node = nodes[i];
            // Members of a collapsed group are skipped, except while their group is closing: they
            // must stay drawn until that motion ends.
            if (m_graph->isHidden(node.id) && !m_groupMotion->isClosingMember(node.id))
                continue;
            const QRectF box = NodeGeometry::rect(node);
            if (overview) {
                silhouettes.append(silhouetteOf(node, highlighted(node.id)));
                continue;
            }
            if (ViewportMath::overlapsStrictly(box, cull))
                views.append(viewOf(node, i));
        }
    }
    // Feeds the peak that the settle timer checks.
    m_drawnNodes = views.size() + silhouettes.size();
    m_drawnPeak = std::max(m_drawnPeak, m_drawnNodes);
    // The board's first view is filled at once (nothing is drawn before it); later arrivals are
    // spread over frames so that the view keeps moving smoothly.
    QElapsedTimer placing;
    placing.start();
    // Returns the ids still without a delegate. The callback allows more until PlacementMs have
    // passed in this frame, or without limit while the board opens. In the overview the list of
    // views is empty, so nothing waits.
    const QStringList waiting = m_nodes->sync(views, CreationBudget, [this, &placing] {
        return m_opening || placing.elapsed() < PlacementMs;
    });
    if (waiting.isEmpty())
        m_opening = false;
    if (!waiting.isEmpty()) {
        // A waiting node is drawn as a silhouette meanwhile, so it does not leave a hole in the
        // board.
        for (const QString &id : waiting) {
            const CanvasNode *found = node(id);
            if (found)
                silhouettes.append(silhouetteOf(*found, false));
        }
        // The views are not complete yet, so they stay dirty for another pass.
        markViewsDirty();
    }
    m_overviewCurrent = overview && waiting.isEmpty();
    // Compared first, so that a pan that changes no shape does not trigger a redraw of them.
    if (silhouettes != m_silhouettes) {
        m_silhouettes = std::move(silhouettes);
        emit silhouettesChanged();
    }
}

// Reduces a node to its box plus a picture address or a text. An image with content counts as a
// picture whatever its status, while a text node that is loading or failed has another body kind
// and remains a bare box.
CanvasEditor::Silhouette CanvasEditor::silhouetteOf(const CanvasNode &node, bool highlighted) {
    Silhouette shape;
    shape.box = NodeGeometry::rect(node);
    shape.highlighted = highlighted;
    const QString kind = bodyKind(node);
    if (node.is(NodeKind::Image) && !node.content().isEmpty()) {
        shape.picture = true;
        shape.address = node.content();
        shape.stretch = node.metadata.value(QStringLiteral("freeResize")).toBool();
    } else if (kind == QLatin1String("text")) {
        shape.text = node.content();
        const double fontSize = metadataNumber(node, "fontSize");
        // An unset size gives 14 and the rest is clamped: 0.5 becomes 1 and 500 becomes 200.
        // viewOf uses the same rule, which keeps silhouette and delegate alike.
        shape.fontSize = fontSize > 0 ? std::clamp(fontSize, 1.0, 200.0) : 14;
    }
    return shape;
}

// Collects what a delegate needs into one value, from the node's record, the selection, the group
// motion, the draft and the badges. Whatever is read here must mark the views dirty when it
// changes, or the delegate shows old state.
NodeView CanvasEditor::viewOf(const CanvasNode &node, qsizetype index) const {
    NodeView view;
    const QRectF box = NodeGeometry::rect(node);
    view.id = node.id;
    view.kind = bodyKind(node);
    view.type = node.type.text();
    view.title = node.title;
    view.x = box.x();
    view.y = box.y();
    view.width = box.width();
    view.height = box.height();
    view.selected = m_selection->isSelected(node.id);
    // Selected nodes rise above the others but keep their order among themselves: a selected node
    // at index 3 gets 10000003 and one at index 8 gets 10000008, while an unselected one at 500
    // stays at 500.
    view.z = double(index) + (view.selected ? 1e7 : 0);
    view.status = node.status();
    view.content = node.content();
    view.errorDetails = node.metadata.value(QStringLiteral("errorDetails")).toString();
    const double fontSize = metadataNumber(node, "fontSize");
    view.fontSize = fontSize > 0 ? std::clamp(fontSize, 1.0, 200.0) : 14;
    view.freeResize = node.metadata.value(QStringLiteral("freeResize")).toBool();
    view.hasPicture = node.is(NodeKind::Image) && !view.content.isEmpty();
    if (view.hasPicture && m_document->showImageInfo())
        view.infoText = imageInfo(node, box);
    if (view.kind == QLatin1String("group")) {
        view.memberCount = int(ImageGroupLayout::memberIds(node).size());
        view.expanded = ImageGroupLayout::isExpanded(node);
        const bool opening = m_groupMotion->isOpening(node.id);
        const bool closing = m_groupMotion->isClosing(node.id);
        // Opening wins if both were set; an empty phase means the group is at rest.
        view.groupPhase = opening   ? QStringLiteral("opening")
                          : closing ? QStringLiteral("closing")
                                    : QString();
        // The cards behind the root take a different pose during a motion, so opening and closing
        // both go into the layer.
        for (int i = 0; i < ImageGroupLayout::layerCount(view.memberCount); ++i) {
            const ImageGroupLayout::Layer layer = ImageGroupLayout::layer(i, opening || closing);
            view.layers.append(QVariantMap{{QStringLiteral("x"), layer.offset.x()},
                                           {QStringLiteral("y"), layer.offset.y()},
                                           {QStringLiteral("rotation"), layer.rotation},
                                           {QStringLiteral("scale"), layer.scale}});
        }
    }
    // Null for nodes outside a group. If the root cannot be found, the member fields keep their
    // defaults and the node is shown as an ordinary one.
    if (const GraphIndex::Membership *group = m_graph->groupOf(node.id)) {
        if (const CanvasNode *root = this->node(group->rootId)) {
            view.groupMember = true;
            view.memberIndex = group->index;
            const QPointF stack =
                ImageGroupLayout::stackPosition(NodeGeometry::rect(*root).topLeft(), group->index);
            // Offset from the member's own place to its place in the root's stack. A member at x =
            // 500 whose stack place is 120 gets -380, which added to its x lands on the stack.
            view.stackDx = stack.x() - box.x();
            view.stackDy = stack.y() - box.y();
            view.appearing = m_groupMotion->isOpening(root->id);
            view.collapsing = m_groupMotion->isClosing(root->id);
        }
    }
    const QString hovered = m_selection->hoveredNodeId();
    view.hovered = node.id == hovered;
    view.highlighted = highlighted(node.id);
    view.related = m_selection->isRelated(node.id);
    view.portsVisible = portsShown(node);
    // hitAt leaves out the right-hand port of config nodes too; the two must agree, or a visible
    // port could not be grabbed.
    view.hasOutputPort = !node.is(NodeKind::Config);
    view.hoveredPort = node.id == hovered ? m_selection->hoveredPort() : QString();
    view.editing = node.id == m_textSession->nodeId();
    const ReferenceBadges::Badge badge = m_badges->badgeOf(node.id);
    view.referenceLabel = badge.label;
    view.referenceActive = badge.active;
    if (node.is(NodeKind::Config)) {
        view.generationMode = node.metadata.value(QStringLiteral("generationMode")).toString();
        view.model = node.metadata.value(QStringLiteral("model")).toString();
        view.size = node.metadata.value(QStringLiteral("size")).toString();
        view.count = CanvasRecords::normalizeCount(node.metadata.value(QStringLiteral("count")));
    }
    return view;
}

// Shared by viewOf and hitAt, so a port reacts to the pointer only when it is also shown. While a
// connection is being drawn, all nodes show theirs as possible ends.
bool CanvasEditor::portsShown(const CanvasNode &node) const {
    return m_draft->connecting() || node.id == m_selection->hoveredNodeId() ||
           m_selection->isSelected(node.id);
}

// The open panel wins over the hovered node, and that over the selection. Several selected nodes
// give no focus, since none of them stands out.
QString CanvasEditor::badgeFocus() const {
    if (!m_panelNode.isEmpty())
        return m_panelNode;
    QString hovered = m_selection->hoveredNodeId();
    if (!hovered.isEmpty())
        return hovered;
    const QStringList selected = m_selection->selectedNodeIds();
    return selected.size() == 1 ? selected.first() : QString();
}

bool CanvasEditor::highlighted(const QString &id) const {
    return m_selection->isSelected(id) || id == m_selection->highlightNodeId() ||
           m_draft->isCandidate(id);
}

// Finds what lies under a screen point, going from the topmost node down. Each node is tested
// completely, ports then corners then body, before the one below it, so a covered port cannot be
// hit through the node above. Connections are tried only when no node matches.
CanvasEditor::Hit CanvasEditor::hitAt(QPointF point) const {
    Hit hit;
    if (!m_document->isLoaded())
        return hit;
    const QPointF world = ViewportMath::screenToWorld(m_viewport->value(), point);
    const QList<CanvasNode> &nodes = m_document->nodes();
    const QList<qsizetype> &drawOrder = m_selection->drawOrder();
    for (qsizetype order = drawOrder.size() - 1; order >= 0; --order) {
        const CanvasNode &node = nodes[drawOrder[order]];
        // Closing members are still drawn but already hidden here, so they cannot be grabbed
        // during the motion.
        if (m_graph->isHidden(node.id))
            continue;
        const QRectF box = NodeGeometry::rect(node);
        hit.id = node.id;
        if (portsShown(node)) {
            if (nearPort(world, NodeGeometry::leftMiddle(box))) {
                hit.kind = Hit::Port;
                hit.port = ConnectionRules::Port::Target;
                return hit;
            }
            if (!node.is(NodeKind::Config) && nearPort(world, NodeGeometry::rightMiddle(box))) {
                hit.kind = Hit::Port;
                hit.port = ConnectionRules::Port::Source;
                return hit;
            }
        }
        // Corners come before the body because a quarter of each handle's square lies inside the
        // box and would otherwise count as body.
        const std::pair<QPointF, ResizeRules::Corner> corners[] = {
            {box.topLeft(), ResizeRules::Corner::TopLeft},
            {box.topRight(), ResizeRules::Corner::TopRight},
            {box.bottomLeft(), ResizeRules::Corner::BottomLeft},
            {box.bottomRight(), ResizeRules::Corner::BottomRight}};
        for (const auto &[corner, which] : corners) {
            if (nearCorner(world, corner)) {
                hit.kind = Hit::Corner;
                hit.corner = which;
                return hit;
            }
        }
        if (box.contains(world)) {
            hit.kind = Hit::Body;
            return hit;
        }
    }
    // Replaces the id left over from the last node tested; an empty result means bare canvas.
    hit.id = m_connections->hitTest(world);
    hit.kind = hit.id.isEmpty() ? Hit::Empty : Hit::Connection;
    return hit;
}

// Starts the gesture that fits the button and the target, and returns whether the press was taken.
// A second button during a gesture is swallowed without effect.
bool CanvasEditor::pointerPress(QPointF point, Qt::MouseButton button,
                                Qt::KeyboardModifiers modifiers) {
    if (m_gesture->active())
        return true;
    if (!m_document->isLoaded())
        return false;
    // Ended before the hit test, so the press meets the board with the typed text already handled.
    m_textSession->end();
    const Hit hit = hitAt(point);
    m_gesture->press(point, button);

    if (button == Qt::RightButton) {
        // A right click on a connection also selects it, whereas one on a node leaves the
        // selection as it is.
        if (hit.kind == Hit::Connection) {
            selectConnection(hit.id);
            emit contextMenuRequested(QStringLiteral("connection"), hit.id, point);
        } else if (hit.kind != Hit::Empty) {
            emit contextMenuRequested(QStringLiteral("node"), hit.id, point);
        } else {
            emit contextMenuDismissed();
        }
        return true;
    }
    emit contextMenuDismissed();
    // The middle button pans from anywhere, over nodes as well.
    if (button == Qt::MiddleButton) {
        m_gesture->setPanStart(m_viewport->value());
        m_gesture->start(PointerGesture::Kind::Pan);
        return true;
    }
    if (button != Qt::LeftButton)
        return false;

    switch (hit.kind) {
    case Hit::Port:
        m_draft->setMenu(false);
        startConnection(hit.id, hit.port);
        m_gesture->start(PointerGesture::Kind::Connect);
        break;
    case Hit::Corner:
        // The starting state is kept, and later steps are computed from it rather than from the
        // previous step.
        m_gesture->setResizing(hit.id, ResizeRules::begin(*node(hit.id), hit.corner));
        m_gesture->start(PointerGesture::Kind::Resize);
        break;
    case Hit::Body: {
        // Updates the selection first, because the moving set is derived from it. A modifier press
        // that deselects this node therefore drags the remaining selected ones.
        pressNode(hit.id, modifiers);
        const QStringList moving = ImageGroupLayout::movingSet(
            m_document->nodes(), m_graph->places(), m_selection->selectedNodeIds());
        // Runs parallel to the moving ids: entry i is where node i stood at the press, and
        // applyPointer pairs them by index.
        QList<QPointF> starts;
        starts.reserve(moving.size());
        for (const QString &id : moving)
            starts.append(NodeGeometry::rect(*node(id)).topLeft());
        m_gesture->setMoving(moving, starts);
        // Holds back the write to the store until endNodeDrag, which pointerRelease and
        // pointerCancel must call for each drag, moved or not.
        m_document->beginNodeDrag();
        m_gesture->start(PointerGesture::Kind::Drag);
        break;
    }
    case Hit::Connection:
        selectConnection(hit.id);
        m_gesture->start(PointerGesture::Kind::Click);
        break;
    case Hit::Empty:
        // Ctrl or Meta on empty canvas draws a selection box, with Shift adding to the selection.
        // A plain press pans, and if it does not move, pointerRelease treats it as a click on the
        // canvas.
        if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
            m_draft->close();
            const QPointF world = ViewportMath::screenToWorld(m_viewport->value(), point);
            const bool additive = modifiers & Qt::ShiftModifier;
            m_selection->beginBox(world, additive);
            emit boxSelectionStarted(world, additive);
            m_gesture->start(PointerGesture::Kind::Box);
        } else {
            m_gesture->setPanStart(m_viewport->value());
            m_gesture->start(PointerGesture::Kind::Pan);
        }
        break;
    }
    return true;
}

// Only records the point; applyFrame does the work, so a fast mouse cannot cause more updates than
// there are frames.
void CanvasEditor::pointerMove(QPointF point) {
    if (m_gesture->track(point))
        requestFrame();
}

// Carries out the current gesture at its latest point. The delta counts from the press and is
// added to the starting positions, so skipped moves lose nothing and rounding does not build up.
// The final flag is set by pointerRelease.
void CanvasEditor::applyPointer(bool final) {
    const double k = m_viewport->k();
    const QPointF delta = m_gesture->delta();
    const QPointF world = ViewportMath::screenToWorld(m_viewport->value(), m_gesture->lastPoint());
    switch (m_gesture->kind()) {
    case PointerGesture::Kind::Pan:
        m_viewport->moveTo(ViewportMath::panned(m_gesture->panStart(), delta));
        break;
    case PointerGesture::Kind::Drag: {
        // A press that has not moved yet is still a click: the nodes stay put.
        if (!m_gesture->moved() && !final)
            break;
        const QStringList &moving = m_gesture->moving();
        const QList<QPointF> &starts = m_gesture->movingStarts();
        QHash<QString, QRectF> boxes;
        boxes.reserve(moving.size());
        for (qsizetype i = 0; i < moving.size(); ++i) {
            // A node removed during the drag is skipped, while the index keeps the others paired
            // with their starts. Dividing by the scale turns pixels into world units: 30 pixels at
            // scale 0.5 move a node by 60.
            if (const CanvasNode *moved = node(moving[i]))
                boxes.insert(moved->id,
                             QRectF(starts[i] + delta / k, QSizeF(moved->width, moved->height)));
        }
        m_document->moveNodes(boxes);
        break;
    }
    case PointerGesture::Kind::Resize: {
        const qsizetype index = m_graph->indexOf(m_gesture->resizeId());
        if (index < 0)
            break;
        const QRectF box = ResizeRules::resize(m_gesture->resizeStart(), delta / k);
        // An unchanged box is not sent, which keeps a still pointer or a mere click on a corner
        // from changing the document.
        if (NodeGeometry::rect(m_document->nodes()[index]) == box)
            break;
        m_document->moveNodes({{m_gesture->resizeId(), box}});
        break;
    }
    case PointerGesture::Kind::Connect:
        m_draft->update(world, k);
        break;
    case PointerGesture::Kind::Box:
        m_selection->updateBox(world);
        break;
    default:
        break;
    }
}

// Ends the gesture when the button that began it is released; other buttons are ignored. The last
// point is applied first, because moves since the latest frame may not have been.
void CanvasEditor::pointerRelease(QPointF point, Qt::MouseButton button) {
    if (!m_gesture->active() || button != m_gesture->button())
        return;
    m_gesture->settle(point);
    const bool moved = m_gesture->moved();
    switch (m_gesture->kind()) {
    case PointerGesture::Kind::Pan:
        // Only the left button counts as a click on the canvas: a middle click without movement
        // leaves selection and panel alone.
        if (moved)
            applyPointer(true);
        else if (button == Qt::LeftButton)
            clickEmptyCanvas();
        break;
    case PointerGesture::Kind::Drag:
        if (moved)
            applyPointer(true);
        // Closes the drag begun in pointerPress even if nothing moved. The click is handled
        // afterwards and only when a single node was held, so pressing one of several selected
        // nodes leaves the panel unchanged.
        m_document->endNodeDrag();
        if (!moved && m_gesture->moving().size() == 1)
            clickNode(m_gesture->moving().first());
        break;
    case PointerGesture::Kind::Resize:
        applyPointer(true);
        break;
    case PointerGesture::Kind::Connect:
        finishConnection(ViewportMath::screenToWorld(m_viewport->value(), point));
        break;
    case PointerGesture::Kind::Box:
        if (moved)
            applyPointer(true);
        m_selection->endBox();
        break;
    default:
        break;
    }
    // The gesture must be finished before hoverMove, which does nothing while one is active. The
    // hover is then refreshed for whatever now lies under the pointer.
    m_gesture->finish();
    hoverMove(point);
}

// Stops a gesture without applying its last point. Nodes stay where the latest frame put them, and
// the drag is still closed so that held-back changes get written.
void CanvasEditor::pointerCancel() {
    if (!m_gesture->active())
        return;
    if (m_gesture->kind() == PointerGesture::Kind::Drag)
        m_document->endNodeDrag();
    if (m_gesture->kind() == PointerGesture::Kind::Connect)
        m_draft->end();
    m_selection->endBox();
    m_gesture->finish();
}

// Updates the hovered node, port and cursor, but not during a gesture, whose target must not
// change along the way.
void CanvasEditor::hoverMove(QPointF point) {
    if (m_gesture->active())
        return;
    const Hit hit = hitAt(point);
    const bool onNode = hit.kind == Hit::Port || hit.kind == Hit::Corner || hit.kind == Hit::Body;
    const QString port = hit.kind != Hit::Port                       ? QString()
                         : hit.port == ConnectionRules::Port::Source ? SourcePort
                                                                     : TargetPort;
    setHover(onNode ? hit.id : QString(), port);
    // The default for bare canvas, where a plain press would pan.
    int cursor = Qt::OpenHandCursor;
    if (hit.kind == Hit::Port)
        cursor = Qt::CrossCursor;
    else if (hit.kind == Hit::Corner)
        cursor = hit.corner == ResizeRules::Corner::TopLeft ||
                         hit.corner == ResizeRules::Corner::BottomRight
                     ? Qt::SizeFDiagCursor
                     : Qt::SizeBDiagCursor;
    else if (hit.kind == Hit::Body)
        cursor = Qt::ArrowCursor;
    else if (hit.kind == Hit::Connection)
        cursor = Qt::PointingHandCursor;
    m_gesture->setHoverCursor(cursor);
}

void CanvasEditor::hoverLeave() {
    if (!m_gesture->active())
        setHover({}, {});
}

// Keeps the hover as long as the point still lies on the hovered node. Over another node or none
// it is cleared, not passed on.
void CanvasEditor::hoverCovered(QPointF point) {
    const Hit hit = hitAt(point);
    const bool onNode = hit.kind == Hit::Port || hit.kind == Hit::Corner || hit.kind == Hit::Body;
    if (!onNode || hit.id != m_selection->hoveredNodeId())
        hoverLeave();
}

void CanvasEditor::setHover(const QString &nodeId, const QString &port) {
    m_selection->setHover(nodeId, port);
}

void CanvasEditor::wheel(QPointF point, double deltaY) {
    if (!m_document->isLoaded())
        return;
    m_viewport->moveTo(ViewportMath::wheelZoom(m_viewport->value(), point, deltaY));
}

// Only the body reacts. A group root is tested first, as it is also an image and would otherwise
// open its picture instead of toggling. An image without content does nothing.
void CanvasEditor::doubleClick(QPointF point) {
    const Hit hit = hitAt(point);
    if (hit.kind != Hit::Body)
        return;
    const CanvasNode *found = node(hit.id);
    if (found->is(NodeKind::Image) && ImageGroupLayout::isGroupRoot(*found))
        toggleGroup(found->id);
    else if (found->is(NodeKind::Image) && !found->content().isEmpty())
        emit pictureViewRequested(found->id);
    else if (found->is(NodeKind::Text))
        beginTextEdit(found->id);
}

// With a modifier the node is toggled in the selection; without one, an unselected node becomes
// the only selection. A plain press on a selected node keeps the whole selection, so that several
// nodes can be dragged together.
void CanvasEditor::pressNode(const QString &id, Qt::KeyboardModifiers modifiers) {
    setHover({}, {});
    m_selection->dropConnection();
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier)) {
        QStringList toggled = m_selection->selectedNodeIds();
        if (m_selection->isSelected(id))
            toggled.removeAll(id);
        else
            toggled.append(id);
        setSelection(toggled);
    } else if (!m_selection->isSelected(id)) {
        setSelection({id});
    } else {
        m_selection->reaffirm();
    }
}

// Other kinds open their panel on a click, but a text node only keeps one that is already its own.
// With an image's panel open, clicking a text node closes it.
void CanvasEditor::clickNode(const QString &id) {
    const CanvasNode *clicked = node(id);
    if (!clicked)
        return;
    if (clicked->is(NodeKind::Text))
        setPanelNode(m_panelNode == id ? id : QString());
    else
        setPanelNode(id);
}

void CanvasEditor::clickEmptyCanvas() {
    clearSelection();
    m_draft->close();
    setPanelNode({});
}

void CanvasEditor::setSelection(const QStringList &ids) {
    m_selection->select(ids);
}

void CanvasEditor::openPanel(const QString &id) {
    if (node(id))
        setPanelNode(id);
}

void CanvasEditor::closePanel() {
    setPanelNode({});
}

// Unknown modes are ignored and the current one stays.
void CanvasEditor::setBackgroundMode(const QString &mode) {
    if (mode == QLatin1String("dots") || mode == QLatin1String("lines") ||
        mode == QLatin1String("blank"))
        m_document->setBackgroundMode(mode);
}

void CanvasEditor::setShowImageInfo(bool show) {
    m_document->setShowImageInfo(show);
}

void CanvasEditor::selectOnly(const QString &id) {
    setSelection({id});
}

void CanvasEditor::selectConnection(const QString &id) {
    // Already the sole selection, so nothing is sent and an open menu is left alone.
    if (m_selection->selectedConnectionId() == id && m_selection->selectedNodeIds().isEmpty())
        return;
    emit contextMenuDismissed();
    m_selection->selectConnection(id);
}

void CanvasEditor::clearSelection() {
    m_selection->clear();
}

void CanvasEditor::zoomTo(double scale) {
    m_viewport->moveTo(ViewportMath::zoomTo(m_viewport->value(), scale, m_viewport->area()));
}

void CanvasEditor::resetView() {
    m_viewport->moveTo(ViewportMath::resetKeeping(m_viewport->area(), shownBoxes()));
}

// Boxes of the nodes that are not hidden in a collapsed group. An empty set means no restriction,
// so a caller with an empty choice has to stop before calling, as fitSelection does.
QList<QRectF> CanvasEditor::shownBoxes(const QSet<QString> &only) const {
    QList<QRectF> boxes;
    boxes.reserve(only.isEmpty() ? m_document->nodes().size() : only.size());
    for (const CanvasNode &node : m_document->nodes())
        if (!m_graph->isHidden(node.id) && (only.isEmpty() || only.contains(node.id)))
            boxes.append(NodeGeometry::rect(node));
    return boxes;
}

// Brings the joint bounds of the boxes into view and does nothing without boxes. fitAll passes 1
// as the scale limit and fitSelection 2, so a selection may be enlarged further than the whole
// board.
void CanvasEditor::fitBoxes(const QList<QRectF> &boxes, double maxScale) {
    if (boxes.isEmpty())
        return;
    QRectF bounds = boxes.constFirst();
    for (const QRectF &box : boxes)
        bounds = bounds.united(box);
    // The margin keeps the title bar, the zoom control and the bottom toolbar off the content.
    m_viewport->moveTo(ViewportMath::fit(bounds, m_viewport->area(), 96, maxScale));
}

void CanvasEditor::fitAll() {
    fitBoxes(shownBoxes(), 1);
}

void CanvasEditor::fitSelection() {
    const QStringList selected = m_selection->selectedNodeIds();
    if (!selected.isEmpty())
        fitBoxes(shownBoxes(QSet<QString>(selected.cbegin(), selected.cend())), 2);
}

QPointF CanvasEditor::freeSpotFor(const QRectF &box) const {
    return NodePlacement::freeSpot(box, shownBoxes());
}

void CanvasEditor::focusNode(const QString &id) {
    const CanvasNode *found = node(id);
    if (!found)
        return;
    m_viewport->moveTo(ViewportMath::centreOn(
        m_viewport->value(), NodeGeometry::rect(*found).center(), m_viewport->area()));
    setSelection({id});
}

QPointF CanvasEditor::viewCentre() const {
    return m_viewport->viewCentre();
}

// Unlike shownBoxes this includes hidden group members. It is computed on each call, so a click on
// the minimap is converted with the layout of the current nodes.
MinimapLayout CanvasEditor::minimapLayout() const {
    QList<QRectF> boxes;
    boxes.reserve(m_document->nodes().size());
    for (const CanvasNode &node : m_document->nodes())
        boxes.append(NodeGeometry::rect(node));
    return MinimapLayout::fit(boxes);
}

void CanvasEditor::centreOnMinimapPoint(QPointF minimapPoint) {
    const QPointF world = minimapLayout().toWorld(minimapPoint);
    m_viewport->moveTo(ViewportMath::centreOn(m_viewport->value(), world, m_viewport->area()));
}

// The loose end starts at the press point, so the gesture must have recorded the press before this
// runs.
void CanvasEditor::startConnection(const QString &nodeId, ConnectionRules::Port port) {
    m_selection->dropConnection();
    m_draft->start(nodeId, port,
                   ViewportMath::screenToWorld(m_viewport->value(), m_gesture->pressPoint()));
    m_selection->reaffirm();
}

// Only a release on a joinable node creates a connection; for other outcomes the draft keeps its
// own state.
void CanvasEditor::finishConnection(QPointF world) {
    const ConnectionDraft::Release release = m_draft->release(world, m_viewport->k());
    if (release.kind == ConnectionDraft::Release::Join)
        createConnection(release.start, release.candidate, release.port);
}

// The port decides which of the two nodes becomes the source. A pair the rules refuse gives a
// warning, while one that already exists is passed over silently.
void CanvasEditor::createConnection(const CanvasNode &start, const CanvasNode &other,
                                    ConnectionRules::Port port) {
    const std::optional<ConnectionRules::Pair> pair =
        ConnectionRules::resolve(&start, &other, port);
    if (!pair) {
        ToastService::instance()->warning(ConfigPairWarning);
        return;
    }
    emit contextMenuDismissed();
    if (ConnectionRules::exists(m_document->connections(), *pair))
        return;
    m_document->addConnection({Ids::drawnConnectionId(now()), pair->from, pair->to, {}});
}

// Creates a node at the menu's position and joins it to the one the connection was drawn from. It
// needs an open menu and a running draft, and closes the menu if the start node has been removed
// meanwhile.
void CanvasEditor::chooseMenuEntry(const QString &type) {
    if (!m_draft->menuOpen() || !m_draft->connecting())
        return;
    const CanvasNode *start = node(m_draft->startId());
    if (!start) {
        closeConnectionMenu();
        return;
    }
    const NodeKind kind = NodeKinds::fromText(type);
    const QJsonObject extra =
        kind == NodeKind::Config ? ConfigNodeDefaults::metadata() : QJsonObject();
    const std::optional<CanvasNode> made =
        CanvasNode::create(kind, m_draft->menuPosition(), Ids::placedNodeId(type, now()), extra);
    if (!made)
        return;
    const std::optional<ConnectionRules::Pair> pair =
        ConnectionRules::resolve(start, &*made, m_draft->port());
    // The rules are checked before anything is inserted, so a refused pair leaves no loose node
    // behind. The menu stays open for another choice.
    if (!pair) {
        ToastService::instance()->warning(ConfigPairWarning);
        return;
    }
    const bool panel = kind != NodeKind::Text && kind != NodeKind::Audio;
    // Node and connection go in with one call, and onDocumentChanged then selects the node and
    // opens its panel. For text and audio nodes the empty id leaves the panel closed.
    m_document->insert({*made}, {{Ids::randomId(), pair->from, pair->to, {}}},
                       {true, panel ? made->id : QString()});
    m_draft->close();
}

void CanvasEditor::closeConnectionMenu() {
    m_draft->close();
}

// Works in two stages: during text editing it only ends the edit, and a further call clears the
// selection, menus, hover and panel. Of the gestures only a selection box is cancelled; a drag
// goes on.
void CanvasEditor::escape() {
    if (m_textSession->editing()) {
        endTextEdit();
        return;
    }
    clearSelection();
    closeContextMenu();
    if (m_gesture->kind() == PointerGesture::Kind::Box)
        pointerCancel();
    closeConnectionMenu();
    setHover({}, {});
    setPanelNode({});
    emit overlaysDismissed();
}

// The signal also marks the views dirty, which is needed because the panel's node takes the badge
// focus.
void CanvasEditor::setPanelNode(const QString &id) {
    if (m_panelNode == id)
        return;
    m_panelNode = id;
    emit panelNodeIdChanged();
}

// The motion is marked before the document changes, so that views rebuilt by that change already
// know the group is opening or closing. Without the mark, members of a closing group would vanish
// at once.
void CanvasEditor::toggleGroup(const QString &rootId) {
    const CanvasNode *root = node(rootId);
    if (!root || !ImageGroupLayout::isGroupRoot(*root))
        return;
    const bool expanded = ImageGroupLayout::isExpanded(*root);
    m_groupMotion->mark(rootId, !expanded);
    m_document->updateNode(rootId, [expanded](CanvasNode &node) {
        node.setMetadataField(NodeFields::ImageBatchExpanded, !expanded);
    });
}

void CanvasEditor::setGroupPrimary(const QString &memberId) {
    const GraphIndex::Membership *group = m_graph->groupOf(memberId);
    const CanvasNode *member = node(memberId);
    if (!group || !member)
        return;
    // A copy, so the member's data does not depend on the node list while updateNode changes the
    // root in it.
    const CanvasNode primary = *member;
    m_document->updateNode(group->rootId, [&primary](CanvasNode &root) {
        root = ImageGroupLayout::withPrimary(root, primary);
    });
}

// An id whose node has been deleted in the meantime is dropped here, so listeners receive only ids
// that exist.
void CanvasEditor::requestRetry(const QString &id) {
    if (node(id))
        emit retryRequested(id);
}

void CanvasEditor::requestTextToImage(const QString &id) {
    if (node(id))
        emit textToImageRequested(id);
}

void CanvasEditor::beginTextEdit(const QString &id) {
    m_textSession->begin(id);
}

void CanvasEditor::editText(const QString &text) {
    m_textSession->edit(text);
}

void CanvasEditor::endTextEdit() {
    m_textSession->end();
}
