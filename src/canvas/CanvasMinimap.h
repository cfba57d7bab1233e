#pragma once

#include "EditorLayer.h"

#include <QImage>
#include <QtQml/qqmlregistration.h>

// The 240 x 160 minimap: every node as a small rectangle coloured by type and the visible area
// outlined. Pressing and dragging in it moves the view so the point under the pointer comes to
// the centre of the canvas area.
class CanvasMinimap : public EditorLayer {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit CanvasMinimap(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;

protected:
    void wire(CanvasEditor *editor) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void drawNodes();

    QImage m_nodes;
    bool m_nodesDirty = true;
    bool m_dragging = false;
};
