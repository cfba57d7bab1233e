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
    return theme->faint();
}
} // namespace

CanvasMinimap::CanvasMinimap(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setImplicitSize(MinimapLayout::Width, MinimapLayout::Height);
}

void CanvasMinimap::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    if (m_editor) {
        disconnect(m_editor, nullptr, this, nullptr);
        disconnect(m_editor->viewport(), nullptr, this, nullptr);
        disconnect(m_editor->theme(), nullptr, this, nullptr);
    }
    m_editor = editor;
    if (m_editor) {
        const auto nodes = [this] {
            m_nodesDirty = true;
            update();
        };
        connect(m_editor, &CanvasEditor::minimapChanged, this, nodes);
        connect(m_editor->theme(), &CanvasTheme::changed, this, nodes);
        connect(m_editor->viewport(), &EditorViewport::changed, this, [this] { update(); });
        connect(m_editor->viewport(), &EditorViewport::areaChanged, this, [this] { update(); });
    }
    m_nodesDirty = true;
    update();
    emit editorChanged();
}

void CanvasMinimap::drawNodes() {
    m_nodesDirty = false;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    m_nodes = QImage(QSize(MinimapLayout::Width, MinimapLayout::Height) * ratio,
                     QImage::Format_ARGB32_Premultiplied);
    m_nodes.setDevicePixelRatio(ratio);
    m_nodes.fill(Qt::transparent);
    if (!m_editor)
        return;
    const MinimapLayout layout = m_editor->minimapLayout();
    QPainter painter(&m_nodes);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(0.8);
    for (const CanvasNode &node : m_editor->document()->nodes()) {
        painter.setBrush(typeColor(node.kind(), m_editor->theme()));
        painter.drawRect(layout.mapNode(NodeGeometry::rect(node)));
    }
}

void CanvasMinimap::paint(QPainter *painter) {
    if (!m_editor)
        return;
    if (m_nodesDirty)
        drawNodes();
    painter->drawImage(QPointF(0, 0), m_nodes);
    const EditorViewport *viewport = m_editor->viewport();
    const QRectF view = m_editor->minimapLayout().mapView(
        ViewportMath::visibleWorld(viewport->value(), viewport->area()));
    QColor fill = m_editor->theme()->activeStroke();
    fill.setAlpha(0x18);
    painter->setPen(QPen(m_editor->theme()->activeStroke(), 1));
    painter->setBrush(fill);
    painter->drawRect(view);
}

void CanvasMinimap::mousePressEvent(QMouseEvent *event) {
    if (!m_editor)
        return;
    m_dragging = true;
    m_editor->centreOnMinimapPoint(event->position());
    event->accept();
}

void CanvasMinimap::mouseMoveEvent(QMouseEvent *event) {
    if (m_dragging && m_editor)
        m_editor->centreOnMinimapPoint(event->position());
}

void CanvasMinimap::mouseReleaseEvent(QMouseEvent *) {
    m_dragging = false;
}
