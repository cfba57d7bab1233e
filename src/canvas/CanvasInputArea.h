#pragma once

#include "EditorLayer.h"

#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Takes the pointer over the canvas area (presses that no node control took, wheel, hover) and
// hands it to the editor in canvas-area pixels. It captures the pointer for the whole gesture,
// ends the gesture when capture or window focus is lost, and runs the editor's frame work once
// per frame from its polish step. Work the editor leaves for later (nodes waiting for a
// delegate) goes to the next frame, not into another round of this frame's polish.
class CanvasInputArea : public EditorLayer {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit CanvasInputArea(QQuickItem *parent = nullptr);

protected:
    void wire(CanvasEditor *editor) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void wheelEvent(QWheelEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followCursor();

    QMetaObject::Connection m_windowActive;
    QPointer<QQuickWindow> m_window;
    bool m_releasing = false;
    bool m_polishing = false;
};
