/*
 * Holds which picture tool is open, on which node and with which picture, and closes it once that
 * stops being true. open() records the node's content and starts reading the natural size, whose
 * answer comes through a callback. Signals from the editor and its document lead to close(),
 * directly or through followNode(). m_opening grows with every opening and closing, so a size
 * answer from an earlier one can be recognised and dropped.
 */
#include "ImageToolHost.h"

#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasStore.h"
#include "SourcePicture.h"

namespace {
// Gives the node only while it is an image with content; null covers a missing editor, an empty
// id, an unknown node and another kind alike.
const CanvasNode *pictureNode(CanvasEditor *editor, const QString &id) {
    if (!editor || id.isEmpty())
        return nullptr;
    const CanvasNode *node = editor->document()->node(id);
    if (!node || !node->is(NodeKind::Image) || node->content().isEmpty())
        return nullptr;
    return node;
}
} // namespace

const QStringList &ImageToolHost::tools() {
    static const QStringList names{QStringLiteral("crop"),     QStringLiteral("split"),
                                   QStringLiteral("upscale"),  QStringLiteral("superResolve"),
                                   QStringLiteral("maskEdit"), QStringLiteral("angle")};
    return names;
}

ImageToolHost::ImageToolHost(QObject *parent)
    : ImageToolHost(nullptr,
                    CanvasStore::instance() ? CanvasStore::instance()->mediaStore() : nullptr,
                    parent) {}

ImageToolHost::ImageToolHost(CanvasEditor *editor, MediaStore *media, QObject *parent)
    : QObject(parent)
    , m_media(media) {
    // Goes through the setter so that an editor given here gets its connections too.
    setEditor(editor);
}

ImageToolHost::~ImageToolHost() = default;

void ImageToolHost::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    // Closed while m_editor is still the old one, so the open node's id is never looked up in the
    // new editor's document.
    close();
    // The handles are kept because the connections have two senders, the editor and its document,
    // and all must go before the next set is made.
    for (const QMetaObject::Connection &connection : std::as_const(m_editorConnections))
        disconnect(connection);
    m_editorConnections.clear();
    m_editor = editor;
    if (editor) {
        m_editorConnections = {
            connect(editor, &QObject::destroyed, this, &ImageToolHost::close),
            connect(editor, &CanvasEditor::boardCleared, this, &ImageToolHost::close),
            connect(editor, &CanvasEditor::overlaysDismissed, this, &ImageToolHost::close),
            connect(editor, &CanvasEditor::nodesDeleted, this,
                    [this](const QStringList &ids) {
                        if (ids.contains(m_nodeId))
                            close();
                    }),
            connect(editor->document(), &CanvasDocument::loadedChanged, this,
                    &ImageToolHost::close),
            // Undo, redo and replacing the picture reach the node without a deletion.
            connect(editor->document(), &CanvasDocument::contentChanged, this,
                    &ImageToolHost::followNode),
        };
    }
    emit editorChanged();
}

// A refused call leaves a tool that is already open untouched; an accepted one replaces it without
// passing through close().
bool ImageToolHost::open(const QString &tool, const QString &nodeId) {
    const CanvasNode *node = pictureNode(m_editor, nodeId);
    if (!node || !tools().contains(tool))
        return false;
    m_tool = tool;
    m_nodeId = nodeId;
    // Remembered so that followNode() can tell a replaced picture from other edits of the node.
    m_pictureUrl = node->content();
    ++m_opening;
    emit openedChanged();
    readNaturalSize();
    return true;
}

void ImageToolHost::close() {
    if (m_tool.isEmpty())
        return;
    // Makes the answer of a size reading still under way count as outdated.
    ++m_opening;
    m_tool.clear();
    m_nodeId.clear();
    m_pictureUrl.clear();
    // Worked out before the fields are cleared, so the size signal is sent only when there was a
    // size or a reading to take back.
    const bool sizeShown = m_sizeReading || !m_naturalSize.isEmpty();
    m_sizeReading = false;
    m_naturalSize = {};
    emit openedChanged();
    if (sizeShown)
        emit naturalSizeChanged();
}

void ImageToolHost::followNode() {
    if (m_tool.isEmpty())
        return;
    const CanvasNode *node = pictureNode(m_editor, m_nodeId);
    // contentChanged does not say what changed, so the node is looked up again: gone, emptied or
    // showing another picture all close the tool.
    if (!node || node->content() != m_pictureUrl)
        close();
}

void ImageToolHost::readNaturalSize() {
    m_sizeReading = true;
    // Drops the size of the previous picture, which would otherwise stand for the new one until
    // the answer arrives.
    m_naturalSize = {};
    emit naturalSizeChanged();
    const quint64 opening = m_opening;
    SourcePicture::naturalSize(m_media, *pictureNode(m_editor, m_nodeId), this,
                               [this, opening](QSize size) {
                                   // If a tool was opened with count 4 and closed since, the count
                                   // is now 5 and the late answer must not touch the newer state.
                                   if (opening != m_opening)
                                       return;
                                   m_sizeReading = false;
                                   // An invalid size still ends the reading and leaves the size
                                   // empty, so waiting and failing can be told apart.
                                   m_naturalSize = size.isValid() ? size : QSize();
                                   emit naturalSizeChanged();
                               });
}
