/*
 * Base for canvas layers that draw either through a painter or with their own scene-graph nodes.
 * Setting an editor swaps the signal wiring and asks for a redraw, and each frame then takes one
 * of the two drawing routes.
 */
#include "EditorLayer.h"

#include "CanvasEditor.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

EditorLayer::EditorLayer(Drawing drawing, QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_drawing(drawing) {
    setFlag(ItemHasContents, drawing != Drawing::Nothing);
}

bool EditorLayer::isSoftware(const QQuickItem *item) {
    const QQuickWindow *window = item->window();
    return window && window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

void EditorLayer::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    // The old wiring goes before wire() adds the new, or the former editor would still trigger
    // this layer.
    for (const QMetaObject::Connection &connection : std::as_const(m_wiring))
        disconnect(connection);
    m_wiring.clear();
    m_editor = editor;
    if (m_editor)
        wire(m_editor);
    if (m_drawing != Drawing::Nothing)
        update();
    emit editorChanged();
}

void EditorLayer::paint(QPainter *) {}

QSGNode *EditorLayer::updateSceneNode(QSGNode *oldNode) {
    return oldNode;
}

QSGNode *EditorLayer::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) {
    // The software renderer cannot draw custom geometry, so there even scene-graph layers go
    // through paint().
    if (m_drawing == Drawing::Painted || isSoftware(this))
        return QQuickPaintedItem::updatePaintNode(oldNode, data);
    if (!m_editor) {
        // Returning null hands nothing back to the scene graph, so the old node must be deleted
        // here.
        delete oldNode;
        return nullptr;
    }
    return updateSceneNode(oldNode);
}
