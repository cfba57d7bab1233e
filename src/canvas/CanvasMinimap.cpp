/*
 * Draws the canvas in small in two layers. The nodes are painted into a cached image, which is
 * rebuilt only when a flag marks it stale, and the outline of the visible area goes over it on
 * every paint. Signals from the editor, its theme and its viewport request the repaints. Presses
 * and drags change nothing here; they are handed to the editor, whose viewport then signals back.
 */
#include "CanvasMinimap.h"

#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasTheme.h"
#include "EditorViewport.h"
#include "MinimapLayout.h"
#include "NodeGeometry.h"
#include "ViewportMath.h"

#include <QPainter>
#include <QQuickWindow>

namespace {
QColor typeColor(NodeKind kind, const CanvasTheme *theme) {
    switch (kind) {
    case NodeKind::Image:
        return QColor(0x10, 0xb9, 0x81);
    case NodeKind::Video:
        return QColor(0xf9, 0x73, 0x16);
    case NodeKind::Audio:
        return QColor(0xa8, 0x55, 0xf7);
    case NodeKind::Config:
        return QColor(0x60, 0xa5, 0xfa);
    case NodeKind::Text:
        return theme->muted();
    case NodeKind::Unknown:
        break;
    }
    // Reached for Unknown and for values outside the enumerators, so each node gets some colour.
    return theme->faint();
}
} // namespace

CanvasMinimap::CanvasMinimap(QQuickItem *parent)
    : EditorLayer(Drawing::Painted, parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setImplicitSize(MinimapLayout::Width, MinimapLayout::Height);
}

void CanvasMinimap::wire(CanvasEditor *editor) {
    // Sets the stale flag as well as asking for a repaint. The viewport connections below leave
    // the flag alone, so panning and zooming reuse the node image.
    const auto nodes = [this] {
        m_nodesDirty = true;
        update();
    };
    keep(connect(editor, &CanvasEditor::minimapChanged, this, nodes));
    keep(connect(editor->theme(), &CanvasTheme::changed, this, nodes));
    keep(connect(editor->viewport(), &EditorViewport::changed, this, [this] { update(); }));
    keep(connect(editor->viewport(), &EditorViewport::areaChanged, this, [this] { update(); }));
    // The image may still show the nodes of an editor wired earlier, so the next paint must
    // rebuild it.
    m_nodesDirty = true;
}

void CanvasMinimap::drawNodes() {
    m_nodesDirty = false;
    // The image is sized in device pixels: 240 x 160 at a ratio of 2 gives 480 x 320. Setting the
    // same ratio on it keeps the drawing below in item units.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    m_nodes = QImage(QSize(MinimapLayout::Width, MinimapLayout::Height) * ratio,
                     QImage::Format_ARGB32_Premultiplied);
    m_nodes.setDevicePixelRatio(ratio);
    // A new QImage has undefined pixels, so it is cleared even when there is no editor to draw.
    m_nodes.fill(Qt::transparent);
    if (!editor())
        return;
    const MinimapLayout layout = editor()->minimapLayout();
    QPainter painter(&m_nodes);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(0.8);
    for (const CanvasNode &node : editor()->document()->nodes()) {
        painter.setBrush(typeColor(node.kind(), editor()->theme()));
        painter.drawRect(layout.mapNode(NodeGeometry::rect(node)));
    }
}

void CanvasMinimap::paint(QPainter *painter) {
    if (!editor())
        return;
    if (m_nodesDirty)
        drawNodes();
    painter->drawImage(QPointF(0, 0), m_nodes);
    const EditorViewport *viewport = editor()->viewport();
    const QRectF view = editor()->minimapLayout().mapView(
        ViewportMath::visibleWorld(viewport->value(), viewport->area()));
    QColor fill = editor()->theme()->activeStroke();
    // 0x18 is 24 of 255, about 9 % opaque, so the nodes stay visible under the outlined area.
    fill.setAlpha(0x18);
    painter->setPen(QPen(editor()->theme()->activeStroke(), 1));
    painter->setBrush(fill);
    painter->drawRect(view);
}

void CanvasMinimap::mousePressEvent(QMouseEvent *event) {
    if (!editor())
        return;
    m_dragging = true;
    editor()->centreOnMinimapPoint(event->position());
    event->accept();
}

void CanvasMinimap::mouseMoveEvent(QMouseEvent *event) {
    if (m_dragging && editor())
        editor()->centreOnMinimapPoint(event->position());
}

void CanvasMinimap::mouseReleaseEvent(QMouseEvent *) {
    m_dragging = false;
}
