// The editing operations of CanvasEditor: history, the context menu, delete, duplicate,
// clipboard and the keyboard.
#include "BlobCleanup.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasHistory.h"
#include "CanvasStore.h"
#include "ConfigNodeDefaults.h"
#include "EditorShortcuts.h"
#include "Ids.h"
#include "InlineTextSession.h"
#include "MediaStore.h"
#include "NodeBuilder.h"
#include "NodeDeletion.h"
#include "NodeGeometry.h"
#include "NodePlacement.h"
#include "PointerGesture.h"
#include "SelectionModel.h"
#include "ToastService.h"

#include <QJsonArray>

bool CanvasEditor::canUndo() const {
    return m_history->canUndo();
}

bool CanvasEditor::canRedo() const {
    return m_history->canRedo();
}

// Does nothing while a pointer gesture is active, so that history never swaps the document's
// content in the middle of a drag. redo() keeps the same rule.
void CanvasEditor::undo() {
    if (!m_gesture->active())
        m_history->undo();
}

void CanvasEditor::redo() {
    if (!m_gesture->active())
        m_history->redo();
}

// A non-empty kind is what marks the menu as open: closeContextMenu() takes an empty one for
// "already closed" and then emits nothing.
void CanvasEditor::openContextMenu(const QString &kind, const QString &id, QPointF point) {
    m_contextMenuKind = kind;
    m_contextMenuTarget = id;
    m_contextMenuPosition = point;
    emit contextMenuChanged();
}

// Can be called at any time: with no menu open it returns without a signal. The position keeps its
// last value, since only kind and target are cleared.
void CanvasEditor::closeContextMenu() {
    if (m_contextMenuKind.isEmpty())
        return;
    m_contextMenuKind.clear();
    m_contextMenuTarget.clear();
    emit contextMenuChanged();
}

// The shared last step for new, duplicated and pasted single nodes. Without openPanel an empty id
// is passed where the node's id would otherwise go.
void CanvasEditor::insertNode(const CanvasNode &node, bool openPanel) {
    closeContextMenu();
    m_document->insert({node}, {}, {true, openPanel ? node.id : QString()});
}

// Works on its own copy of the node, so the caller's stays as it was. Only the position changes,
// to the free spot found for the node's rectangle.
CanvasNode CanvasEditor::placedFree(CanvasNode node) const {
    node.position = freeSpotFor(NodeGeometry::rect(node));
    return node;
}

// The type text decides three things: the kind, the starting metadata (defaults for a config node,
// an empty object for other kinds) and whether a panel opens, which text and audio nodes do
// without. If create() yields no node, the board stays untouched.
void CanvasEditor::addNode(const QString &type) {
    if (!m_document->isLoaded())
        return;
    const NodeKind kind = NodeKinds::fromText(type);
    const QJsonObject extra =
        kind == NodeKind::Config ? ConfigNodeDefaults::metadata() : QJsonObject();
    const std::optional<CanvasNode> made =
        CanvasNode::create(kind, viewCentre(), Ids::placedNodeId(type, now()), extra);
    if (!made)
        return;
    insertNode(placedFree(*made), kind != NodeKind::Text && kind != NodeKind::Audio);
}

// The result is worked out on the side first, and the document is written only if at least one
// node was removed. Ids that lead to no removal therefore cause no change, no signal and no
// cleanup.
void CanvasEditor::deleteNodes(const QStringList &ids) {
    if (!m_document->isLoaded() || m_gesture->active())
        return;
    NodeDeletion::Outcome outcome =
        NodeDeletion::remove(m_document->nodes(), m_document->connections(), ids);
    if (outcome.removed.isEmpty())
        return;
    // The kind is checked too because the target may also be the id of something other than a
    // node.
    if (m_contextMenuKind == QLatin1String("node") && outcome.removed.contains(m_contextMenuTarget))
        closeContextMenu();
    // Comparing sizes is enough as long as removal is the only change made to the list: 5
    // connections before and 3 after are written back, while 5 and 5 leave the document's
    // connections alone.
    if (outcome.connections.size() != m_document->connections().size())
        m_document->setConnections(std::move(outcome.connections));
    m_document->setNodes(std::move(outcome.nodes));
    clearSelection();
    emit nodesDeleted(QStringList(outcome.removed.cbegin(), outcome.removed.cend()));
    // Has to follow setNodes(), because runCleanup() gathers what is still in use from the
    // document's current nodes.
    runCleanup();
}

// Selected nodes come first; a selected connection is deleted only when no node is selected.
void CanvasEditor::deleteSelection() {
    const QStringList nodes = m_selection->selectedNodeIds();
    if (!nodes.isEmpty())
        deleteNodes(nodes);
    else if (const QString connection = m_selection->selectedConnectionId(); !connection.isEmpty())
        deleteConnection(connection);
}

// Filters a copy of the list. When removeIf() reports 0 the id was unknown and the document is not
// written. The selection and the menu are reset only if they point at this connection.
void CanvasEditor::deleteConnection(const QString &id) {
    QList<CanvasConnection> connections = m_document->connections();
    if (connections.removeIf([&](const CanvasConnection &c) { return c.id == id; }) == 0)
        return;
    m_document->setConnections(std::move(connections));
    if (m_selection->selectedConnectionId() == id)
        clearSelection();
    if (m_contextMenuTarget == id)
        closeContextMenu();
}

// The duplicate is built before the document changes, so the pointer into the document is not used
// after the insertion. The position comes from NodeCopies::duplicate() as it is; placedFree()
// plays no part here.
void CanvasEditor::duplicateNode(const QString &id) {
    const CanvasNode *original = node(id);
    if (!original)
        return;
    insertNode(NodeCopies::duplicate(*original, now()), true);
}

// With no node selected the previous clipboard content stays, so an empty copy does not wipe an
// earlier one.
void CanvasEditor::copySelection() {
    const QStringList selected = m_selection->selectedNodeIds();
    if (selected.isEmpty())
        return;
    CanvasClipboard::internal() =
        NodeCopies::copy(m_document->nodes(), m_document->connections(), selected);
}

// The editor's own clipboard goes first; the system clipboard is read only while the internal one
// is empty.
void CanvasEditor::paste() {
    if (!m_document->isLoaded())
        return;
    const NodeCopies::Clip &clip = CanvasClipboard::internal();
    if (clip.isEmpty()) {
        pasteSystemClipboard();
        return;
    }
    NodeCopies::Clip copies = NodeCopies::pasted(clip, viewCentre(), now());
    // The pasted group moves as one block to the nearest spot where it covers nothing.
    QRectF bounds;
    // Uniting with the initial null rectangle gives just the first node's rectangle, so the origin
    // is not drawn into the bounds.
    for (const CanvasNode &node : std::as_const(copies.nodes))
        bounds = bounds.united(NodeGeometry::rect(node));
    // One shift for the whole group keeps the distances between its nodes. With the bounds' corner
    // at (100, 100) and a free spot at (140, 160), each node moves by (40, 60).
    const QPointF shift = freeSpotFor(bounds) - bounds.topLeft();
    for (CanvasNode &node : copies.nodes)
        node.position += shift;
    closeContextMenu();
    // first() needs at least one node, so an empty clip must have left through the system
    // clipboard branch before this point.
    m_document->insert(copies.nodes, copies.connections, {true, copies.nodes.first().id});
}

// A picture wins over text when the clipboard offers both. Unreadable or blank content ends the
// paste without a message.
void CanvasEditor::pasteSystemClipboard() {
    const CanvasClipboard::SystemContent content = m_readClipboard();
    if (!content.readable)
        return;
    if (!content.picture.isEmpty()) {
        pastePicture(content.picture, content.pictureType);
        return;
    }
    const QString text = content.text.trimmed();
    if (text.isEmpty())
        return;
    // Measured after trimming, so surrounding white space does not count. A text of exactly
    // MaxTextLength is still accepted.
    if (text.size() > CanvasClipboard::MaxTextLength) {
        ToastService::instance()->error(CanvasClipboard::TextTooLongText);
        return;
    }
    std::optional<CanvasNode> made = CanvasNode::create(
        QStringLiteral("text"), viewCentre(), Ids::placedNodeId(QStringLiteral("text"), now()),
        {{QStringLiteral("content"), text}, {QStringLiteral("status"), QStringLiteral("success")}});
    made->title = CanvasClipboard::textTitle(text);
    insertNode(placedFree(*made), true);
    ToastService::instance()->success(CanvasClipboard::TextAddedText);
}

void CanvasEditor::pastePicture(const QByteArray &bytes, const QString &type) {
    ToastService::instance()->success(CanvasClipboard::PictureAddedText);
    CanvasStore *store = m_document->store();
    MediaStore *media = store ? store->mediaStore() : nullptr;
    if (!media) {
        ToastService::instance()->error(NodeBuilder::UnsupportedPictureText);
        return;
    }
    // The centre and the project id are taken before the upload starts, because the view may have
    // moved or another board may be open by the time the result arrives. The id is compared in the
    // callback for that reason.
    const QPointF centre = viewCentre();
    const QString projectId = m_document->projectId();
    media->uploadImage(bytes, type, true, this,
                       [this, centre, projectId](Result<MediaStore::PictureResult> stored) {
                           if (!stored.ok()) {
                               ToastService::instance()->error(NodeBuilder::UnsupportedPictureText);
                               return;
                           }
                           // The board changed meanwhile: the picture stays unused and the next
                           // cleanup removes it.
                           if (m_document->projectId() != projectId || !m_document->isLoaded())
                               return;
                           // The id and the free spot are worked out when the upload ends, while
                           // the centre is still that of the moment of pasting.
                           insertNode(placedFree(NodeBuilder::picture(
                                          stored.value(), centre,
                                          Ids::placedNodeId(QStringLiteral("image"), now()),
                                          CanvasClipboard::PictureFileName)),
                                      true);
                       });
}

void CanvasEditor::selectAll() {
    QStringList ids;
    ids.reserve(m_document->nodes().size());
    for (const CanvasNode &node : m_document->nodes())
        ids.append(node.id);
    setSelection(ids);
    closeContextMenu();
    m_selection->endBox();
}

// Only asks for confirmation through the signal; confirmClearBoard() does the clearing.
void CanvasEditor::clearBoard() {
    if (m_document->isLoaded())
        emit clearBoardRequested();
}

// Checks for a loaded document again, since the board may have changed between the request and the
// confirmation.
void CanvasEditor::confirmClearBoard() {
    if (!m_document->isLoaded())
        return;
    // The running gesture and the text edit end before the nodes go, so neither goes on working on
    // a node that no longer exists.
    pointerCancel();
    endTextEdit();
    m_document->setNodes({});
    m_document->setConnections({});
    clickEmptyCanvas();
    closeContextMenu();
    emit boardCleared();
    runCleanup();
}

// Gathers everything that may still refer to a stored picture and hands it over as the roots of
// the cleanup. Any new place that keeps picture references has to be added here, or its pictures
// would look unused. Without a store or a cleanup object nothing happens.
void CanvasEditor::runCleanup() {
    CanvasStore *store = m_document->store();
    BlobCleanup *cleanup = store ? store->cleanup() : nullptr;
    if (!cleanup)
        return;
    // The history's roots are included so that pictures of deleted nodes still count as used while
    // an undo step can bring the nodes back.
    QJsonArray roots = m_history->storageRoots();
    roots.append(m_document->projectId());
    for (const CanvasNode &node : m_document->nodes())
        roots.append(node.metadata);
    for (const ChatSession &session : m_document->chatSessions())
        roots.append(session.toJson());
    cleanup->cleanupImages(roots);
}

// Returns true when the key belongs to an action, even if that action then changes nothing: Undo
// during a drag returns true although undo() ignores it. False leaves the key to the caller.
bool CanvasEditor::handleKey(int key, int modifiers, QObject *focusItem) {
    using EditorShortcuts::Action;
    // What has the focus takes part in the choice, so the same key can mean an action on the board
    // and none elsewhere.
    const Action action = EditorShortcuts::actionFor(key, Qt::KeyboardModifiers(modifiers),
                                                     EditorShortcuts::focusKindOf(focusItem));
    switch (action) {
    case Action::None:
        return false;
    case Action::Undo:
        undo();
        break;
    case Action::Redo:
        redo();
        break;
    case Action::SelectAll:
        selectAll();
        break;
    case Action::Copy:
        copySelection();
        break;
    case Action::Paste:
        paste();
        break;
    case Action::Delete:
        deleteSelection();
        break;
    case Action::Escape:
        escape();
        break;
    case Action::FitAll:
        fitAll();
        break;
    case Action::FitSelection:
        fitSelection();
        break;
    case Action::FocusToolbar:
        // Tab from the board itself (not from a control in the Tab chain) with one node selected.
        if (m_selection->selectedNodeIds().size() != 1 ||
            (focusItem && focusItem->property("activeFocusOnTab").toBool()))
            return false;
        // constFirst() is valid because the check above lets only a selection of exactly one node
        // through.
        emit toolbarFocusRequested(m_selection->selectedNodeIds().constFirst());
        break;
    }
    return true;
}
