#include "CanvasInputArea.h"

#include "CanvasEditor.h"

#include <QCursor>
#include <QQuickWindow>

CanvasInputArea::CanvasInputArea(QQuickItem *parent)
    : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setFlag(ItemAcceptsInputMethod, false);
}

void CanvasInputArea::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    if (m_editor) {
        connect(m_editor, &CanvasEditor::frameRequested, this, [this] { polish(); });
        connect(m_editor, &CanvasEditor::cursorShapeChanged, this, &CanvasInputArea::followCursor);
        polish();
        followCursor();
    }
    emit editorChanged();
}

void CanvasInputArea::followCursor() {
    if (m_editor)
        setCursor(QCursor(Qt::CursorShape(m_editor->cursorShape())));
}

void CanvasInputArea::mousePressEvent(QMouseEvent *event) {
    forceActiveFocus(Qt::MouseFocusReason);
    if (!m_editor ||
        !m_editor->pointerPress(event->position(), event->button(), event->modifiers())) {
        event->ignore();
        return;
    }
    event->accept();
}

void CanvasInputArea::mouseMoveEvent(QMouseEvent *event) {
    if (m_editor)
        m_editor->pointerMove(event->position());
}

void CanvasInputArea::mouseReleaseEvent(QMouseEvent *event) {
    if (!m_editor)
        return;
    m_releasing = true;
    m_editor->pointerRelease(event->position(), event->button());
    m_releasing = false;
}

void CanvasInputArea::mouseDoubleClickEvent(QMouseEvent *event) {
    if (!m_editor)
        return;
    // The second press of a double click arrives only as this event.
    m_editor->pointerPress(event->position(), event->button(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        m_editor->doubleClick(event->position());
    event->accept();
}

void CanvasInputArea::mouseUngrabEvent() {
    if (m_editor && !m_releasing)
        m_editor->pointerCancel();
}

void CanvasInputArea::wheelEvent(QWheelEvent *event) {
    if (!m_editor)
        return;
    // A mouse notch (120 eighths of a degree) zooms as a 100-pixel wheel step does.
    const double deltaY = event->pixelDelta().isNull() ? -event->angleDelta().y() * 100.0 / 120.0
                                                       : -double(event->pixelDelta().y());
    if (deltaY != 0)
        m_editor->wheel(event->position(), deltaY);
    event->accept();
}

void CanvasInputArea::hoverMoveEvent(QHoverEvent *event) {
    if (m_editor)
        m_editor->hoverMove(event->position());
}

void CanvasInputArea::hoverLeaveEvent(QHoverEvent *) {
    if (m_editor)
        m_editor->hoverLeave();
}

void CanvasInputArea::updatePolish() {
    if (m_editor)
        m_editor->applyFrame();
}

void CanvasInputArea::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemSceneChange) {
        disconnect(m_windowActive);
        if (value.window) {
            m_windowActive = connect(value.window, &QWindow::activeChanged, this, [this] {
                if (m_editor && window() && !window()->isActive())
                    m_editor->pointerCancel();
            });
        }
    }
    QQuickItem::itemChange(change, value);
}
