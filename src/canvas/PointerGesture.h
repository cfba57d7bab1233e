#pragma once

#include "CanvasRecords.h"
#include "ResizeRules.h"

#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// One pointer gesture on the canvas area, from press to release: its kind, the button, where
// it started and where the pointer is now, whether it has left the click slop, the nodes it
// moves with their start positions, the node it resizes, and the cursor the area shows.
// Pointer moves are only recorded here; the editor applies the latest one once per frame.
class PointerGesture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CanvasEditor")

    /// A gesture (pan, drag, resize, connection, box) is in progress.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    /// The cursor for the canvas area (a Qt::CursorShape).
    Q_PROPERTY(int cursorShape READ cursorShape NOTIFY cursorShapeChanged)

public:
    enum class Kind { None, Pan, Drag, Resize, Connect, Box, Click };
    /// Pointer movement in pixels after which a press counts as a drag.
    static constexpr double ClickSlop = 3;

    explicit PointerGesture(QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    bool active() const { return m_kind != Kind::None; }
    int cursorShape() const { return m_cursor; }
    Qt::MouseButton button() const { return m_button; }
    QPointF pressPoint() const { return m_pressPoint; }
    QPointF lastPoint() const { return m_lastPoint; }
    /// From the press to the latest pointer position, in canvas-area pixels.
    QPointF delta() const { return m_lastPoint - m_pressPoint; }
    bool moved() const { return m_moved; }

    /// A press: the gesture's kind follows with start().
    void press(QPointF point, Qt::MouseButton button);
    void start(Kind kind);
    /// Records a pointer move; returns true when a frame has to apply it.
    bool track(QPointF point);
    /// The last position of the release.
    void settle(QPointF point);
    /// Whether a recorded move waits for its frame; clears the wait.
    bool takePending() { return std::exchange(m_pending, false); }
    /// Ends the gesture: what it moved or resized is forgotten.
    void finish();

    /// The cursor over what lies under the pointer, between gestures.
    void setHoverCursor(int cursor);

    // Pan: the view at the press.
    CanvasViewport panStart() const { return m_panStart; }
    void setPanStart(const CanvasViewport &viewport) { m_panStart = viewport; }
    // Drag: the moved nodes with their top-left corners at the press.
    void setMoving(const QStringList &ids, const QList<QPointF> &starts);
    const QStringList &moving() const { return m_moving; }
    const QList<QPointF> &movingStarts() const { return m_movingStarts; }
    // Resize: the node and its box at the press.
    void setResizing(const QString &id, const ResizeRules::Start &start);
    QString resizeId() const { return m_resizeId; }
    const ResizeRules::Start &resizeStart() const { return m_resizeStart; }

signals:
    void activeChanged();
    void cursorShapeChanged();

private:
    void updateCursor();

    Kind m_kind = Kind::None;
    Qt::MouseButton m_button = Qt::NoButton;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
    bool m_moved = false;
    bool m_pending = false;
    CanvasViewport m_panStart;
    QStringList m_moving;
    QList<QPointF> m_movingStarts;
    QString m_resizeId;
    ResizeRules::Start m_resizeStart;
    int m_cursor = Qt::ArrowCursor;
};
