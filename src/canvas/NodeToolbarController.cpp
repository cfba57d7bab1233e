/*
 * Decides which node the floating toolbar serves, builds its buttons and positions it. Hover,
 * selection and toolbar events either switch the node at once or start one shared hide timer, and
 * both ways end in setNode(). From there refresh() looks the node up in the document, rebuilds the
 * item lists and moves the anchor, while viewport changes recompute the anchor alone. The node is
 * remembered by id only and looked up afresh each time, because the document's list may change in
 * between.
 */
#include "NodeToolbarController.h"

#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "EditorViewport.h"
#include "NodeGeometry.h"
#include "NodeToolbarItems.h"
#include "PointerGesture.h"
#include "QuickToolSettings.h"
#include "SelectionModel.h"

#include <algorithm>

NodeToolbarController::NodeToolbarController(QObject *parent)
    : QObject(parent)
    , m_settings(QuickToolSettings::instance()) {
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(HideDelayMs);
    // Falls back to the single selected node, read when the timer fires rather than when it
    // started, and to no node otherwise.
    connect(&m_hideTimer, &QTimer::timeout, this, [this] { setNode(restingNode()); });
    if (m_settings)
        connect(m_settings, &QuickToolSettings::changed, this, &NodeToolbarController::refresh);
}

NodeToolbarController::~NodeToolbarController() = default;

void NodeToolbarController::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    // The connections come from the editor's selection, gesture, document and viewport, not from
    // the editor itself, so each is kept as a handle and cut here; otherwise the previous editor
    // would go on moving this toolbar.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_editor = editor;
    if (m_editor) {
        m_connections = {connect(m_editor->selection(), &SelectionModel::highlightChanged, this,
                                 &NodeToolbarController::onHoverChanged),
                         connect(m_editor->selection(), &SelectionModel::selectionChanged, this,
                                 &NodeToolbarController::onHoverChanged),
                         connect(m_editor->gesture(), &PointerGesture::activeChanged, this,
                                 &NodeToolbarController::changed),
                         connect(m_editor->document(), &CanvasDocument::contentChanged, this,
                                 &NodeToolbarController::refresh),
                         connect(m_editor->document(), &CanvasDocument::loadedChanged, this,
                                 [this] { setNode({}); }),
                         connect(m_editor->viewport(), &EditorViewport::changed, this,
                                 &NodeToolbarController::refreshAnchor),
                         connect(m_editor->viewport(), &EditorViewport::areaChanged, this,
                                 &NodeToolbarController::refreshAnchor)};
    }
    setNode({});
    emit editorChanged();
}

void NodeToolbarController::setSettings(QuickToolSettings *settings) {
    if (m_settings == settings)
        return;
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings)
        connect(m_settings, &QuickToolSettings::changed, this, &NodeToolbarController::refresh);
    refresh();
}

bool NodeToolbarController::shown() const {
    return !m_nodeId.isEmpty() && m_editor && !m_editor->gesture()->active();
}

bool NodeToolbarController::showLabels() const {
    return m_settings ? m_settings->showLabels() : true;
}

void NodeToolbarController::setCustomising(bool customising) {
    if (m_customising == customising)
        return;
    m_customising = customising;
    // Losing the hover was ignored while the dialog was open, so the countdown may have to start
    // now. It does so only if the pointer is off the toolbar and the node is neither hovered nor
    // the single selected one.
    if (!customising && !m_onToolbar && m_editor &&
        m_editor->selection()->hoveredNodeId() != m_nodeId && restingNode() != m_nodeId)
        m_hideTimer.start();
    emit changed();
}

void NodeToolbarController::onHoverChanged() {
    if (!m_editor)
        return;
    const QString hovered = m_editor->selection()->hoveredNodeId();
    if (!hovered.isEmpty()) {
        m_hideTimer.stop();
        setNode(hovered);
        return;
    }
    if (m_onToolbar || m_customising)
        return;
    const QString resting = restingNode();
    if (m_nodeId == resting) {
        // Already on the selected node, so a countdown from an earlier hover has nothing left to
        // change.
        m_hideTimer.stop();
    } else if (m_nodeId.isEmpty()) {
        // Nothing to move the pointer over: a keyboard selection shows its toolbar at once.
        setNode(resting);
    } else {
        m_hideTimer.start();
    }
}

QString NodeToolbarController::restingNode() const {
    if (!m_editor || m_editor->selection()->selectedNodeIds().size() != 1)
        return {};
    return m_editor->selection()->selectedNodeIds().constFirst();
}

void NodeToolbarController::showNode(const QString &id) {
    m_hideTimer.stop();
    setNode(id);
}

void NodeToolbarController::toolbarEntered() {
    // onHoverChanged() reads this flag, so losing the node's hover while on the toolbar doesn't
    // restart the countdown.
    m_onToolbar = true;
    m_hideTimer.stop();
}

void NodeToolbarController::toolbarLeft() {
    m_onToolbar = false;
    if (!m_customising)
        m_hideTimer.start();
}

void NodeToolbarController::dismiss() {
    m_hideTimer.stop();
    m_onToolbar = false;
    setNode({});
}

void NodeToolbarController::setNode(const QString &id) {
    if (id == m_nodeId)
        return;
    // Going from no node to A stays silent; A to B, or A to none, emits nodeLeft(). At that moment
    // nodeId() already gives the new id while the items still describe the old node.
    const bool left = !m_nodeId.isEmpty();
    m_nodeId = id;
    if (left)
        emit nodeLeft();
    refresh();
}

void NodeToolbarController::refresh() {
    const CanvasNode *found = nullptr;
    if (m_editor && !m_nodeId.isEmpty()) {
        const QList<CanvasNode> &nodes = m_editor->document()->nodes();
        const auto it = std::find_if(nodes.cbegin(), nodes.cend(), [this](const CanvasNode &node) {
            return node.id == m_nodeId;
        });
        if (it != nodes.cend())
            found = &*it;
    }
    // A node deleted from the document clears the id, so shown() turns false.
    if (!found)
        m_nodeId.clear();
    m_items.clear();
    m_choices.clear();
    m_customisable = found && NodeToolbarItems::customisable(*found);
    if (found) {
        const QStringList quickTools =
            m_settings ? m_settings->ids() : QuickToolSettings::defaults().ids;
        for (const NodeToolbarItems::Item &item : NodeToolbarItems::forNode(*found, quickTools))
            m_items.append(item.toVariant());
        if (m_customisable) {
            for (const NodeToolbarItems::Item &item : NodeToolbarItems::choices(*found))
                m_choices.append(item.toVariant());
        }
    }
    // The anchor moves before `changed` goes out, so whoever shows the toolbar on that signal
    // finds it in position.
    refreshAnchor();
    emit changed();
}

void NodeToolbarController::refreshAnchor() {
    QPointF anchor;
    if (m_editor && !m_nodeId.isEmpty()) {
        const QList<CanvasNode> &nodes = m_editor->document()->nodes();
        const auto it = std::find_if(nodes.cbegin(), nodes.cend(), [this](const CanvasNode &node) {
            return node.id == m_nodeId;
        });
        if (it != nodes.cend()) {
            const QRectF box = NodeGeometry::rect(*it);
            // The gap is subtracted after mapping to the screen, so it stays 14 pixels at any
            // zoom. A box with x 100, width 200 and top 50 gives the world point (200, 50); if
            // that maps to (400, 100), the anchor is (400, 86).
            anchor = m_editor->viewport()->worldToScreen(QPointF(box.center().x(), box.top())) -
                     QPointF(0, Gap);
        }
    }
    if (anchor != m_anchor) {
        m_anchor = anchor;
        emit anchorChanged();
    }
}
