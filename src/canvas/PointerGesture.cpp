/*
 * Tracks one pointer gesture as a small state machine: press() stores the start point, start()
 * picks the kind, track() records moves, settle() takes the release point and finish() returns to
 * no gesture. Moves only raise a pending flag, which takePending() hands out once, so several
 * moves can share one update.
 */
#include "PointerGesture.h"

#include <cmath>

PointerGesture::PointerGesture(QObject *parent)
    : QObject(parent) {}

void PointerGesture::press(QPointF point, Qt::MouseButton button) {
    m_pressPoint = m_lastPoint = point;
    m_moved = false;
    m_button = button;
}

void PointerGesture::start(Kind kind) {
    const bool wasActive = active();
    m_kind = kind;
    updateCursor();
    if (wasActive != active())
        emit activeChanged();
}

bool PointerGesture::track(QPointF point) {
    if (m_kind == Kind::None)
        return false;
    m_lastPoint = point;
    const QPointF moved = point - m_pressPoint;
    // Stays set once the slop is left, even if the pointer comes back. Each axis counts alone: a
    // move of (3, 3) is still a click, (4, 0) is not.
    if (std::fabs(moved.x()) > ClickSlop || std::fabs(moved.y()) > ClickSlop)
        m_moved = true;
    if (m_kind == Kind::Click)
        return false;
    m_pending = true;
    return true;
}

void PointerGesture::settle(QPointF point) {
    m_lastPoint = point;
    m_pending = false;
}

void PointerGesture::finish() {
    m_pending = false;
    m_moving.clear();
    m_movingStarts.clear();
    m_resizeId.clear();
    start(Kind::None);
}

void PointerGesture::setMoving(const QStringList &ids, const QList<QPointF> &starts) {
    m_moving = ids;
    m_movingStarts = starts;
}

void PointerGesture::setResizing(const QString &id, const ResizeRules::Start &start) {
    m_resizeId = id;
    m_resizeStart = start;
}

void PointerGesture::setHoverCursor(int cursor) {
    if (cursor == m_cursor)
        return;
    m_cursor = cursor;
    emit cursorShapeChanged();
}

void PointerGesture::updateCursor() {
    switch (m_kind) {
    case Kind::Pan:
        setHoverCursor(Qt::ClosedHandCursor);
        break;
    case Kind::Connect:
        setHoverCursor(Qt::CrossCursor);
        break;
    case Kind::None:
        setHoverCursor(Qt::ArrowCursor);
        break;
    // Drag, resize, box and click keep the cursor that hovering had set.
    default:
        break;
    }
}
