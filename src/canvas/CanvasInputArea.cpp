#include "CanvasInputArea.h"

#include "CanvasEditor.h"
#include "PointerGesture.h"

#include <QCursor>
#include <QQuickWindow>
#include <QTimer>

CanvasInputArea::CanvasInputArea(QQuickItem *parent)
    : EditorLayer(Drawing::Nothing, parent) {
    // A QQuickItem accepts no mouse buttons and no hover events by default, so without these calls
    // the handlers below would not be reached.
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setFlag(ItemAcceptsInputMethod, false);
}

void CanvasInputArea::wire(CanvasEditor *editor) {
    keep(connect(editor, &CanvasEditor::frameRequested, this, [this] {
        // A request from within the polish step is looked at once the step is over.
        if (!m_polishing)
            polish();
    }));
    keep(connect(editor->gesture(), &PointerGesture::cursorShapeChanged, this,
                 &CanvasInputArea::followCursor));
    // The signals report only later changes, so the first frame and the current cursor shape have
    // to be fetched here.
    polish();
    followCursor();
}

void CanvasInputArea::followCursor() {
    if (editor())
        setCursor(QCursor(Qt::CursorShape(editor()->gesture()->cursorShape())));
}

void CanvasInputArea::mousePressEvent(QMouseEvent *event) {
    forceActiveFocus(Qt::MouseFocusReason);
    if (!editor() ||
        !editor()->pointerPress(event->position(), event->button(), event->modifiers())) {
        // An ignored press is offered to the items underneath, and this item does not keep the
        // mouse grab.
        event->ignore();
        return;
    }
    event->accept();
}

void CanvasInputArea::mouseMoveEvent(QMouseEvent *event) {
    if (editor())
        editor()->pointerMove(event->position());
}

void CanvasInputArea::mouseReleaseEvent(QMouseEvent *event) {
    if (!editor())
        return;
    // Handling the release can itself take the grab away. The flag keeps mouseUngrabEvent() from
    // cancelling the gesture that is just being finished.
    m_releasing = true;
    editor()->pointerRelease(event->position(), event->button());
    m_releasing = false;
}

void CanvasInputArea::mouseDoubleClickEvent(QMouseEvent *event) {
    if (!editor())
        return;
    // The second press of a double click arrives only as this event.
    editor()->pointerPress(event->position(), event->button(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        editor()->doubleClick(event->position());
    event->accept();
}

void CanvasInputArea::mouseUngrabEvent() {
    if (editor() && !m_releasing)
        editor()->pointerCancel();
}

void CanvasInputArea::wheelEvent(QWheelEvent *event) {
    if (!editor())
        return;
    // A mouse notch (120 eighths of a degree) zooms as a 100-pixel wheel step does.
    const double deltaY = event->pixelDelta().isNull() ? -event->angleDelta().y() * 100.0 / 120.0
                                                       : -double(event->pixelDelta().y());
    // An angle of 120 gives -120 * 100 / 120 = -100, and a pixel delta of 30 gives -30; pixel
    // values are preferred when present. A purely horizontal scroll gives 0 and does not reach the
    // editor.
    if (deltaY != 0)
        editor()->wheel(event->position(), deltaY);
    event->accept();
}

void CanvasInputArea::hoverMoveEvent(QHoverEvent *event) {
    if (editor())
        editor()->hoverMove(event->position());
}

void CanvasInputArea::hoverLeaveEvent(QHoverEvent *event) {
    // The pointer is still over the board when an item drawn above it takes the hover; leaving
    // the window is seen in eventFilter().
    if (editor())
        editor()->hoverCovered(event->position());
}

bool CanvasInputArea::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Leave && editor())
        editor()->hoverLeave();
    return EditorLayer::eventFilter(watched, event);
}

void CanvasInputArea::updatePolish() {
    if (!editor())
        return;
    m_polishing = true;
    editor()->applyFrame();
    m_polishing = false;
    // Polishing again now would run in this same frame; once it is drawn, the next one takes the
    // rest.
    if (editor()->viewsPending())
        QTimer::singleShot(0, this, [this] { polish(); });
}

void CanvasInputArea::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemSceneChange) {
        disconnect(m_windowActive);
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = value.window;
        if (value.window) {
            value.window->installEventFilter(this);
            m_windowActive = connect(value.window, &QWindow::activeChanged, this, [this] {
                if (editor() && window() && !window()->isActive())
                    editor()->pointerCancel();
            });
        }
    }
    EditorLayer::itemChange(change, value);
}
