#include "CanvasEditor.h"

#include "ByteFormat.h"
#include "CanvasDocument.h"
#include "CanvasHistory.h"
#include "CanvasStore.h"
#include "CanvasTheme.h"
#include "ConfigNodeDefaults.h"
#include "ConnectionGeometry.h"
#include "DropCandidates.h"
#include "EditorViewport.h"
#include "Ids.h"
#include "ImageGroupLayout.h"
#include "NodeGeometry.h"
#include "ToastService.h"
#include "ViewportMath.h"

#include <QDateTime>
#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace {
const QString SourcePort = QStringLiteral("source");
const QString TargetPort = QStringLiteral("target");

QString bodyKind(const CanvasNode &node) {
    if (node.is(NodeKind::Config))
        return node.type.text();
    if (node.is(NodeKind::Image) && ImageGroupLayout::isGroupRoot(node))
        return QStringLiteral("group");
    const QString status = node.status();
    if (status == QLatin1String("loading") || status == QLatin1String("error"))
        return status;
    if (node.type.isKnown())
        return node.type.text();
    return QStringLiteral("unknown");
}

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

CanvasEditor::CanvasEditor(CanvasStore *store, QObject *parent, int viewportDelayMs,
                           int textWriteDelayMs)
    : QObject(parent)
    , m_document(new CanvasDocument(store, this, viewportDelayMs))
    , m_viewport(new EditorViewport(this))
    , m_nodes(new CanvasNodeModel(this))
    , m_connections(new ConnectionGeometry(this))
    , m_theme(new CanvasTheme(this))
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    m_textTimer.setSingleShot(true);
    m_textTimer.setInterval(textWriteDelayMs);
    connect(&m_textTimer, &QTimer::timeout, this, &CanvasEditor::writeEditedText);
    m_markTimer.setSingleShot(true);
    connect(&m_markTimer, &QTimer::timeout, this, &CanvasEditor::expireMarks);

    connect(m_document, &CanvasDocument::loadedChanged, this, &CanvasEditor::onLoadedChanged);
    connect(m_document, &CanvasDocument::changed, this, &CanvasEditor::onDocumentChanged);
    connect(m_document, &CanvasDocument::notFound, this, &CanvasEditor::notFound);
    connect(m_document, &CanvasDocument::appearanceChanged, this, [this] {
        markViewsDirty();
        emit appearanceChanged();
    });
    connect(m_viewport, &EditorViewport::moved, this, [this] {
        m_document->setViewport(m_viewport->value());
        emit contextMenuDismissed();
    });
    connect(m_viewport, &EditorViewport::changed, this, [this] {
        m_connections->setScale(m_viewport->k());
        markViewsDirty();
    });
    connect(m_viewport, &EditorViewport::areaChanged, this, &CanvasEditor::markViewsDirty);

    m_history = new CanvasHistory(m_document, this);
    connect(m_history, &CanvasHistory::availabilityChanged, this, &CanvasEditor::historyChanged);
    connect(m_history, &CanvasHistory::applied, this, [this] {
        clearSelection();
        closeContextMenu();
    });
    connect(this, &CanvasEditor::contextMenuRequested, this, &CanvasEditor::openContextMenu);
    connect(this, &CanvasEditor::contextMenuDismissed, this, &CanvasEditor::closeContextMenu);
}

CanvasEditor::~CanvasEditor() {
    if (m_textTimer.isActive())
        writeEditedText();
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

void CanvasEditor::open(const QString &projectId) {
    if (m_textTimer.isActive())
        writeEditedText();
    pointerCancel();
    m_selection.clear();
    m_selectionSet.clear();
    m_selectedConnection.clear();
    m_hovered.clear();
    m_hoveredPort.clear();
    m_pending.reset();
    m_menuOpen = false;
    m_panelNode.clear();
    m_editingNode.clear();
    m_opening.clear();
    m_closing.clear();
    m_markTimer.stop();
    endBox();
    closeContextMenu();
    setMinimapVisible(false);
    emit selectionChanged();
    emit connectingChanged();
    emit connectionMenuChanged();
    emit panelNodeIdChanged();
    emit editingNodeIdChanged();
    m_document->open(projectId);
    m_history->reset();
}

void CanvasEditor::onLoadedChanged() {
    if (m_document->isLoaded()) {
        m_viewport->restore(m_document->viewport());
        m_connections->setScale(m_viewport->k());
        m_history->reset();
        onContentChanged();
    }
    emit loadedChanged();
}

void CanvasEditor::onDocumentChanged(const CanvasChange &change) {
    using Kind = CanvasChange::Kind;
    if (change.kind == Kind::Moved || (change.kind == Kind::Updated && !change.linksChanged)) {
        // Ids and group links stay: the index stays, the named nodes' curves follow.
        m_connections->updateNodes(m_document->nodes(), m_index, change.nodeIds);
        markViewsDirty();
        emit minimapChanged();
        return;
    }
    onContentChanged();
    if (change.kind == Kind::Inserted && change.select) {
        setSelection(change.nodeIds);
        setPanelNode(change.panelNodeId);
    }
}

void CanvasEditor::onContentChanged() {
    rebuildIndex();
    m_connections->rebuild(m_document->nodes(), m_index, m_document->connections(), m_hidden);
    // Ids that no longer exist leave the editor's state.
    const auto gone = [this](const QString &id) { return !id.isEmpty() && !m_index.contains(id); };
    if (std::any_of(m_selection.cbegin(), m_selection.cend(), gone)) {
        m_selection.removeIf(gone);
        m_selectionSet = QSet<QString>(m_selection.cbegin(), m_selection.cend());
        emit selectionChanged();
    }
    if (gone(m_hovered)) {
        m_hovered.clear();
        m_hoveredPort.clear();
    }
    if (gone(m_panelNode))
        setPanelNode({});
    if (gone(m_editingNode)) {
        m_textTimer.stop();
        m_editingNode.clear();
        emit editingNodeIdChanged();
    }
    if (m_pending && gone(m_pending->startId))
        endConnection();
    refreshHighlight();
    markViewsDirty();
    emit minimapChanged();
}

void CanvasEditor::rebuildIndex() {
    const QList<CanvasNode> &nodes = m_document->nodes();
    m_index.clear();
    m_index.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        // The first of two nodes sharing an id is the one found; both are still drawn.
        if (!m_index.contains(nodes[i].id))
            m_index.insert(nodes[i].id, i);
    }
    m_hidden = ImageGroupLayout::hiddenMembers(nodes);
    m_closingMembers.clear();
    m_groupOf.clear();
    for (const CanvasNode &node : nodes) {
        const QStringList members = ImageGroupLayout::memberIds(node);
        for (int i = 0; i < members.size(); ++i) {
            if (!m_groupOf.contains(members[i]))
                m_groupOf.insert(members[i], {node.id, i});
            if (m_closing.contains(node.id) && m_hidden.contains(members[i]))
                m_closingMembers.insert(members[i]);
        }
    }
    m_neighbours.clear();
    m_connectionsOfNode.clear();
    for (const CanvasConnection &connection : m_document->connections()) {
        m_neighbours[connection.fromNodeId].insert(connection.toNodeId);
        m_neighbours[connection.toNodeId].insert(connection.fromNodeId);
        m_connectionsOfNode[connection.fromNodeId].insert(connection.id);
        m_connectionsOfNode[connection.toNodeId].insert(connection.id);
    }
    m_drawOrder.clear();
    m_drawOrder.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (!m_selectionSet.contains(nodes[i].id))
            m_drawOrder.append(i);
    }
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (m_selectionSet.contains(nodes[i].id))
            m_drawOrder.append(i);
    }
}

const CanvasNode *CanvasEditor::node(const QString &id) const {
    const auto found = m_index.constFind(id);
    return found == m_index.constEnd() ? nullptr : &m_document->nodes()[*found];
}

void CanvasEditor::requestFrame() {
    if (m_frameRequested)
        return;
    m_frameRequested = true;
    emit frameRequested();
}

void CanvasEditor::markViewsDirty() {
    m_viewsDirty = true;
    requestFrame();
}

void CanvasEditor::applyFrame() {
    m_frameRequested = false;
    if (m_pointerPending) {
        m_pointerPending = false;
        applyPointer(false);
    }
    if (m_viewsDirty) {
        m_viewsDirty = false;
        syncViews();
    }
}

void CanvasEditor::syncViews() {
    const QList<CanvasNode> &nodes = m_document->nodes();
    QList<NodeView> views;
    QList<Silhouette> silhouettes;
    if (m_document->isLoaded()) {
        const QRectF cull = ViewportMath::cullRect(m_viewport->value(), m_viewport->area());
        // The overview draws every node as a shape, in view or not: the list then stays the
        // same while the view moves, and the scene graph clips what is off screen.
        const bool overview = m_viewport->k() < OverviewScale;
        // Topmost first, so the nodes on top get their delegates first.
        for (qsizetype order = m_drawOrder.size() - 1; order >= 0; --order) {
            const qsizetype i = m_drawOrder[order];
            const CanvasNode &node = nodes[i];
            if (m_hidden.contains(node.id) && !m_closingMembers.contains(node.id))
                continue;
            const QRectF box = NodeGeometry::rect(node);
            if (overview) {
                const bool highlighted = m_selectionSet.contains(node.id) ||
                                         node.id == m_highlight ||
                                         (m_pending && node.id == m_pending->candidate);
                silhouettes.append(
                    {box, node.is(NodeKind::Image) && !node.content().isEmpty(), highlighted});
                continue;
            }
            if (ViewportMath::overlapsStrictly(box, cull))
                views.append(viewOf(node, i));
        }
    }
    const QStringList waiting = m_nodes->sync(views, CreationBudget);
    if (!waiting.isEmpty()) {
        for (const QString &id : waiting) {
            const CanvasNode *found = node(id);
            if (found)
                silhouettes.append({NodeGeometry::rect(*found), false, false});
        }
        markViewsDirty();
    }
    if (silhouettes != m_silhouettes) {
        m_silhouettes = std::move(silhouettes);
        emit silhouettesChanged();
    }
}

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
    view.selected = m_selectionSet.contains(node.id);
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
        const bool opening = m_opening.contains(node.id);
        const bool closing = m_closing.contains(node.id);
        view.groupPhase = opening   ? QStringLiteral("opening")
                          : closing ? QStringLiteral("closing")
                                    : QString();
        for (int i = 0; i < ImageGroupLayout::layerCount(view.memberCount); ++i) {
            const ImageGroupLayout::Layer layer = ImageGroupLayout::layer(i, opening || closing);
            view.layers.append(QVariantMap{{QStringLiteral("x"), layer.offset.x()},
                                           {QStringLiteral("y"), layer.offset.y()},
                                           {QStringLiteral("rotation"), layer.rotation},
                                           {QStringLiteral("scale"), layer.scale}});
        }
    }
    const auto group = m_groupOf.constFind(node.id);
    if (group != m_groupOf.constEnd()) {
        const CanvasNode *root = this->node(group->first);
        if (root) {
            view.groupMember = true;
            view.memberIndex = group->second;
            const QPointF stack =
                ImageGroupLayout::stackPosition(NodeGeometry::rect(*root).topLeft(), group->second);
            view.stackDx = stack.x() - box.x();
            view.stackDy = stack.y() - box.y();
            view.appearing = m_opening.contains(root->id);
            view.collapsing = m_closing.contains(root->id);
        }
    }
    view.hovered = node.id == m_hovered;
    view.highlighted =
        view.selected || node.id == m_highlight || (m_pending && node.id == m_pending->candidate);
    view.related = m_related.contains(node.id);
    view.portsVisible = portsShown(node);
    view.hasOutputPort = !node.is(NodeKind::Config);
    view.hoveredPort = node.id == m_hovered ? m_hoveredPort : QString();
    view.editing = node.id == m_editingNode;
    if (node.is(NodeKind::Config)) {
        view.generationMode = node.metadata.value(QStringLiteral("generationMode")).toString();
        view.model = node.metadata.value(QStringLiteral("model")).toString();
        view.size = node.metadata.value(QStringLiteral("size")).toString();
        view.count = CanvasRecords::normalizeCount(node.metadata.value(QStringLiteral("count")));
    }
    return view;
}

bool CanvasEditor::portsShown(const CanvasNode &node) const {
    return m_pending || node.id == m_hovered || m_selectionSet.contains(node.id);
}

CanvasEditor::Hit CanvasEditor::hitAt(QPointF point) const {
    Hit hit;
    if (!m_document->isLoaded())
        return hit;
    const QPointF world = ViewportMath::screenToWorld(m_viewport->value(), point);
    const QList<CanvasNode> &nodes = m_document->nodes();
    for (qsizetype order = m_drawOrder.size() - 1; order >= 0; --order) {
        const CanvasNode &node = nodes[m_drawOrder[order]];
        if (m_hidden.contains(node.id))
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
    hit.id = m_connections->hitTest(world);
    hit.kind = hit.id.isEmpty() ? Hit::Empty : Hit::Connection;
    return hit;
}

bool CanvasEditor::pointerPress(QPointF point, Qt::MouseButton button,
                                Qt::KeyboardModifiers modifiers) {
    if (m_gesture != Gesture::None)
        return true;
    if (!m_document->isLoaded())
        return false;
    if (!m_editingNode.isEmpty())
        endTextEdit();
    const Hit hit = hitAt(point);
    m_pressPoint = m_lastPoint = point;
    m_moved = false;
    m_button = button;

    if (button == Qt::RightButton) {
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
    if (button == Qt::MiddleButton) {
        m_panStart = m_viewport->value();
        setGesture(Gesture::Pan);
        return true;
    }
    if (button != Qt::LeftButton)
        return false;

    switch (hit.kind) {
    case Hit::Port:
        setMenu(false);
        startConnection(hit.id, hit.port);
        setGesture(Gesture::Connect);
        break;
    case Hit::Corner:
        m_resizeId = hit.id;
        m_resizeStart = ResizeRules::begin(*node(hit.id), hit.corner);
        setGesture(Gesture::Resize);
        break;
    case Hit::Body: {
        pressNode(hit.id, modifiers);
        m_moving = ImageGroupLayout::movingSet(m_document->nodes(), m_index, m_selection);
        m_movingStarts.clear();
        for (const QString &id : std::as_const(m_moving))
            m_movingStarts.append(NodeGeometry::rect(*node(id)).topLeft());
        m_document->beginNodeDrag();
        setGesture(Gesture::Drag);
        break;
    }
    case Hit::Connection:
        selectConnection(hit.id);
        setGesture(Gesture::Click);
        break;
    case Hit::Empty:
        if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
            setMenu(false);
            endConnection();
            const QPointF world = ViewportMath::screenToWorld(m_viewport->value(), point);
            const bool additive = modifiers & Qt::ShiftModifier;
            beginBox(world, additive);
            emit boxSelectionStarted(world, additive);
            setGesture(Gesture::Box);
        } else {
            m_panStart = m_viewport->value();
            setGesture(Gesture::Pan);
        }
        break;
    }
    return true;
}

void CanvasEditor::pointerMove(QPointF point) {
    if (m_gesture == Gesture::None)
        return;
    m_lastPoint = point;
    const QPointF delta = point - m_pressPoint;
    if (std::fabs(delta.x()) > ClickSlop || std::fabs(delta.y()) > ClickSlop)
        m_moved = true;
    if (m_gesture == Gesture::Pan || m_gesture == Gesture::Drag || m_gesture == Gesture::Resize ||
        m_gesture == Gesture::Connect || m_gesture == Gesture::Box) {
        m_pointerPending = true;
        requestFrame();
    }
}

void CanvasEditor::applyPointer(bool final) {
    const double k = m_viewport->k();
    const QPointF delta = m_lastPoint - m_pressPoint;
    switch (m_gesture) {
    case Gesture::Pan:
        m_viewport->moveTo(ViewportMath::panned(m_panStart, delta));
        break;
    case Gesture::Drag: {
        // A press that has not moved yet is still a click: the nodes stay put.
        if (!m_moved && !final)
            break;
        QHash<QString, QRectF> boxes;
        for (qsizetype i = 0; i < m_moving.size(); ++i) {
            const CanvasNode *moving = node(m_moving[i]);
            if (moving)
                boxes.insert(moving->id, QRectF(m_movingStarts[i] + delta / k,
                                                QSizeF(moving->width, moving->height)));
        }
        m_document->moveNodes(boxes);
        break;
    }
    case Gesture::Resize: {
        const auto found = m_index.constFind(m_resizeId);
        if (found == m_index.constEnd())
            break;
        const QRectF box = ResizeRules::resize(m_resizeStart, delta / k);
        if (NodeGeometry::rect(m_document->nodes()[*found]) == box)
            break;
        m_document->moveNodes({{m_resizeId, box}});
        break;
    }
    case Gesture::Connect:
        updateConnection(ViewportMath::screenToWorld(m_viewport->value(), m_lastPoint));
        break;
    case Gesture::Box:
        updateBox(ViewportMath::screenToWorld(m_viewport->value(), m_lastPoint));
        break;
    default:
        break;
    }
}

void CanvasEditor::pointerRelease(QPointF point, Qt::MouseButton button) {
    if (m_gesture == Gesture::None || button != m_button)
        return;
    m_lastPoint = point;
    m_pointerPending = false;
    const Gesture gesture = m_gesture;
    switch (gesture) {
    case Gesture::Pan:
        if (m_moved)
            applyPointer(true);
        else if (m_button == Qt::LeftButton)
            clickEmptyCanvas();
        break;
    case Gesture::Drag:
        if (m_moved)
            applyPointer(true);
        m_document->endNodeDrag();
        if (!m_moved && m_moving.size() == 1)
            clickNode(m_moving.first());
        break;
    case Gesture::Resize:
        applyPointer(true);
        break;
    case Gesture::Connect:
        finishConnection(ViewportMath::screenToWorld(m_viewport->value(), point));
        break;
    case Gesture::Box:
        if (m_moved)
            applyPointer(true);
        endBox();
        break;
    default:
        break;
    }
    m_moving.clear();
    m_movingStarts.clear();
    m_resizeId.clear();
    setGesture(Gesture::None);
    hoverMove(point);
}

void CanvasEditor::pointerCancel() {
    if (m_gesture == Gesture::None)
        return;
    m_pointerPending = false;
    if (m_gesture == Gesture::Drag)
        m_document->endNodeDrag();
    if (m_gesture == Gesture::Connect)
        endConnection();
    endBox();
    m_moving.clear();
    m_movingStarts.clear();
    m_resizeId.clear();
    setGesture(Gesture::None);
}

void CanvasEditor::hoverMove(QPointF point) {
    if (m_gesture != Gesture::None)
        return;
    const Hit hit = hitAt(point);
    const bool onNode = hit.kind == Hit::Port || hit.kind == Hit::Corner || hit.kind == Hit::Body;
    const QString port = hit.kind != Hit::Port                       ? QString()
                         : hit.port == ConnectionRules::Port::Source ? SourcePort
                                                                     : TargetPort;
    setHover(onNode ? hit.id : QString(), port);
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
    if (cursor != m_cursor) {
        m_cursor = cursor;
        emit cursorShapeChanged();
    }
}

void CanvasEditor::hoverLeave() {
    if (m_gesture == Gesture::None)
        setHover({}, {});
}

void CanvasEditor::setHover(const QString &nodeId, const QString &port) {
    if (nodeId == m_hovered && port == m_hoveredPort)
        return;
    const bool hoverChanged = nodeId != m_hovered;
    m_hovered = nodeId;
    m_hoveredPort = port;
    refreshHighlight();
    // Hovering the one selected node keeps the highlight, but the node toolbar follows hover.
    if (hoverChanged)
        emit highlightChanged();
    markViewsDirty();
}

void CanvasEditor::refreshHighlight() {
    QString highlight = m_hovered;
    if (highlight.isEmpty() && m_selection.size() == 1)
        highlight = m_selection.first();
    QSet<QString> active;
    if (!m_selectedConnection.isEmpty())
        active.insert(m_selectedConnection);
    QSet<QString> related;
    if (!highlight.isEmpty()) {
        related = m_neighbours.value(highlight);
        related.insert(highlight);
        active.unite(m_connectionsOfNode.value(highlight));
    }
    m_connections->setActive(active);
    if (highlight != m_highlight || related != m_related) {
        m_highlight = highlight;
        m_related = related;
        markViewsDirty();
        emit highlightChanged();
    }
}

void CanvasEditor::updateCursor() {
    int cursor = m_cursor;
    switch (m_gesture) {
    case Gesture::Pan:
        cursor = Qt::ClosedHandCursor;
        break;
    case Gesture::Connect:
        cursor = Qt::CrossCursor;
        break;
    case Gesture::None:
        cursor = Qt::ArrowCursor;
        break;
    default:
        break;
    }
    if (cursor != m_cursor) {
        m_cursor = cursor;
        emit cursorShapeChanged();
    }
}

void CanvasEditor::setGesture(Gesture gesture) {
    const bool wasActive = m_gesture != Gesture::None;
    m_gesture = gesture;
    updateCursor();
    if (wasActive != (gesture != Gesture::None))
        emit gestureActiveChanged();
}

void CanvasEditor::wheel(QPointF point, double deltaY) {
    if (!m_document->isLoaded())
        return;
    m_viewport->moveTo(ViewportMath::wheelZoom(m_viewport->value(), point, deltaY));
}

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

void CanvasEditor::pressNode(const QString &id, Qt::KeyboardModifiers modifiers) {
    setHover({}, {});
    m_selectedConnection.clear();
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier)) {
        QStringList toggled = m_selection;
        if (m_selectionSet.contains(id))
            toggled.removeAll(id);
        else
            toggled.append(id);
        setSelection(toggled);
    } else if (!m_selectionSet.contains(id)) {
        setSelection({id});
    } else {
        refreshHighlight();
        emit selectionChanged();
    }
}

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
    setMenu(false);
    endConnection();
    setPanelNode({});
}

void CanvasEditor::setSelection(const QStringList &ids) {
    QStringList selection;
    for (const QString &id : ids) {
        if (m_index.contains(id) && !selection.contains(id))
            selection.append(id);
    }
    const bool hadConnection = !m_selectedConnection.isEmpty();
    m_selectedConnection.clear();
    if (selection == m_selection && !hadConnection)
        return;
    m_selection = selection;
    m_selectionSet = QSet<QString>(m_selection.cbegin(), m_selection.cend());
    rebuildIndex();
    refreshHighlight();
    markViewsDirty();
    emit selectionChanged();
}

void CanvasEditor::openPanel(const QString &id) {
    if (node(id))
        setPanelNode(id);
}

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
    if (m_selectedConnection == id && m_selection.isEmpty())
        return;
    m_selection.clear();
    m_selectionSet.clear();
    m_selectedConnection = id;
    rebuildIndex();
    refreshHighlight();
    markViewsDirty();
    emit contextMenuDismissed();
    emit selectionChanged();
}

void CanvasEditor::clearSelection() {
    if (m_selection.isEmpty() && m_selectedConnection.isEmpty())
        return;
    m_selection.clear();
    m_selectionSet.clear();
    m_selectedConnection.clear();
    rebuildIndex();
    refreshHighlight();
    markViewsDirty();
    emit selectionChanged();
}

void CanvasEditor::zoomTo(double scale) {
    m_viewport->moveTo(ViewportMath::zoomTo(m_viewport->value(), scale, m_viewport->area()));
}

void CanvasEditor::resetView() {
    m_viewport->moveTo(ViewportMath::reset(m_viewport->area()));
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

void CanvasEditor::startConnection(const QString &nodeId, ConnectionRules::Port port) {
    m_selectedConnection.clear();
    refreshHighlight();
    PendingConnection pending;
    pending.startId = nodeId;
    pending.port = port;
    pending.world = ViewportMath::screenToWorld(m_viewport->value(), m_pressPoint);
    m_pending = pending;
    refreshPreview();
    markViewsDirty();
    emit selectionChanged();
    emit connectingChanged();
}

void CanvasEditor::updateConnection(QPointF world) {
    if (!m_pending || m_menuOpen)
        return;
    const CanvasNode *start = node(m_pending->startId);
    if (!start)
        return;
    m_pending->world = world;
    const QString candidate = DropCandidates::find(m_document->nodes(), m_hidden, world,
                                                   m_viewport->k(), *start, m_pending->port)
                                  .candidate;
    if (candidate != m_pending->candidate) {
        m_pending->candidate = candidate;
        markViewsDirty();
        emit connectingChanged();
    }
    refreshPreview();
}

void CanvasEditor::refreshPreview() {
    if (!m_pending) {
        m_connections->setPreview(std::nullopt);
        return;
    }
    const CanvasNode *start = node(m_pending->startId);
    if (!start)
        return;
    const QRectF startBox = NodeGeometry::rect(*start);
    const CanvasNode *candidate = node(m_pending->candidate);
    QPointF loose = m_pending->world;
    if (m_pending->port == ConnectionRules::Port::Source) {
        if (candidate)
            loose = NodeGeometry::leftMiddle(NodeGeometry::rect(*candidate));
        m_connections->setPreview(
            NodeGeometry::previewCurve(NodeGeometry::rightMiddle(startBox), loose));
    } else {
        if (candidate)
            loose = NodeGeometry::rightMiddle(NodeGeometry::rect(*candidate));
        m_connections->setPreview(
            NodeGeometry::previewCurve(loose, NodeGeometry::leftMiddle(startBox)));
    }
}

void CanvasEditor::finishConnection(QPointF world) {
    if (!m_pending || m_menuOpen)
        return;
    const CanvasNode *start = node(m_pending->startId);
    if (!start) {
        endConnection();
        return;
    }
    const DropCandidates::Result result = DropCandidates::find(
        m_document->nodes(), m_hidden, world, m_viewport->k(), *start, m_pending->port);
    if (const CanvasNode *candidate = node(result.candidate)) {
        const CanvasNode startCopy = *start;
        const CanvasNode candidateCopy = *candidate;
        const ConnectionRules::Port port = m_pending->port;
        endConnection();
        createConnection(startCopy, candidateCopy, port);
    } else if (result.nearNode) {
        endConnection();
    } else {
        m_pending->world = world;
        m_pending->candidate.clear();
        refreshPreview();
        setMenu(true, world);
    }
}

void CanvasEditor::endConnection() {
    if (!m_pending)
        return;
    m_pending.reset();
    m_connections->setPreview(std::nullopt);
    markViewsDirty();
    emit connectingChanged();
}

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

void CanvasEditor::setMenu(bool open, QPointF world) {
    if (open == m_menuOpen && (!open || world == m_menuPosition))
        return;
    m_menuOpen = open;
    if (open)
        m_menuPosition = world;
    emit connectionMenuChanged();
}

void CanvasEditor::chooseMenuEntry(const QString &type) {
    if (!m_menuOpen || !m_pending)
        return;
    const CanvasNode *start = node(m_pending->startId);
    if (!start) {
        closeConnectionMenu();
        return;
    }
    const NodeKind kind = NodeKinds::fromText(type);
    const QJsonObject extra =
        kind == NodeKind::Config ? ConfigNodeDefaults::metadata() : QJsonObject();
    const std::optional<CanvasNode> made =
        CanvasNode::create(kind, m_menuPosition, Ids::placedNodeId(type, now()), extra);
    if (!made)
        return;
    const std::optional<ConnectionRules::Pair> pair =
        ConnectionRules::resolve(start, &*made, m_pending->port);
    if (!pair) {
        ToastService::instance()->warning(ConfigPairWarning);
        return;
    }
    const bool panel = kind != NodeKind::Text && kind != NodeKind::Audio;
    m_document->insert({*made}, {{Ids::randomId(), pair->from, pair->to, {}}},
                       {true, panel ? made->id : QString()});
    setMenu(false);
    endConnection();
}

void CanvasEditor::closeConnectionMenu() {
    setMenu(false);
    endConnection();
}

void CanvasEditor::escape() {
    if (!m_editingNode.isEmpty()) {
        endTextEdit();
        return;
    }
    clearSelection();
    closeContextMenu();
    if (m_gesture == Gesture::Box)
        pointerCancel();
    closeConnectionMenu();
    setHover({}, {});
    setPanelNode({});
    emit overlaysDismissed();
}

void CanvasEditor::setPanelNode(const QString &id) {
    if (m_panelNode == id)
        return;
    m_panelNode = id;
    emit panelNodeIdChanged();
}

void CanvasEditor::toggleGroup(const QString &rootId) {
    const auto found = m_index.constFind(rootId);
    if (found == m_index.constEnd())
        return;
    const CanvasNode &root = m_document->nodes()[*found];
    if (!ImageGroupLayout::isGroupRoot(root))
        return;
    const bool expanded = ImageGroupLayout::isExpanded(root);
    if (expanded) {
        m_opening.remove(rootId);
        m_closing.insert(rootId, now() + ImageGroupLayout::ClosingMs);
    } else {
        m_closing.remove(rootId);
        m_opening.insert(rootId, now() + ImageGroupLayout::OpeningMs);
    }
    m_document->updateNode(rootId, [expanded](CanvasNode &node) {
        node.setMetadataField(NodeFields::ImageBatchExpanded, !expanded);
    });
    scheduleMarkTimer();
}

void CanvasEditor::expireMarks() {
    const qint64 at = now();
    const auto expire = [at](QHash<QString, qint64> &marks) {
        bool changed = false;
        for (auto it = marks.begin(); it != marks.end();) {
            if (it.value() <= at) {
                it = marks.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        return changed;
    };
    const bool opened = expire(m_opening);
    const bool closed = expire(m_closing);
    if (opened || closed) {
        rebuildIndex();
        markViewsDirty();
    }
    scheduleMarkTimer();
}

void CanvasEditor::scheduleMarkTimer() {
    qint64 next = std::numeric_limits<qint64>::max();
    for (qint64 at : std::as_const(m_opening))
        next = std::min(next, at);
    for (qint64 at : std::as_const(m_closing))
        next = std::min(next, at);
    if (next == std::numeric_limits<qint64>::max()) {
        m_markTimer.stop();
        return;
    }
    m_markTimer.start(int(std::clamp<qint64>(next - now(), 0, 1000)));
}

void CanvasEditor::setGroupPrimary(const QString &memberId) {
    const auto group = m_groupOf.constFind(memberId);
    const CanvasNode *member = node(memberId);
    if (group == m_groupOf.constEnd() || !member)
        return;
    const auto rootIndex = m_index.constFind(group->first);
    if (rootIndex == m_index.constEnd())
        return;
    const CanvasNode primary = *member;
    m_document->updateNode(group->first, [&primary](CanvasNode &root) {
        root = ImageGroupLayout::withPrimary(root, primary);
    });
}

void CanvasEditor::requestRetry(const QString &id) {
    if (node(id))
        emit retryRequested(id);
}

void CanvasEditor::requestTextToImage(const QString &id) {
    if (node(id))
        emit textToImageRequested(id);
}

void CanvasEditor::beginTextEdit(const QString &id) {
    const CanvasNode *found = node(id);
    if (!found || !found->is(NodeKind::Text) || m_editingNode == id)
        return;
    if (!m_editingNode.isEmpty())
        endTextEdit();
    m_editingNode = id;
    m_editedText = found->content();
    markViewsDirty();
    emit editingNodeIdChanged();
}

void CanvasEditor::editText(const QString &text) {
    if (m_editingNode.isEmpty())
        return;
    m_editedText = text;
    m_textTimer.start();
}

void CanvasEditor::endTextEdit() {
    if (m_editingNode.isEmpty())
        return;
    m_textTimer.stop();
    writeEditedText();
    m_editingNode.clear();
    markViewsDirty();
    emit editingNodeIdChanged();
}

void CanvasEditor::writeEditedText() {
    const auto found = m_index.constFind(m_editingNode);
    if (found == m_index.constEnd())
        return;
    if (m_document->nodes()[*found].content() == m_editedText)
        return;
    m_document->updateNode(m_editingNode,
                           [this](CanvasNode &node) { node.setContent(m_editedText); });
}
