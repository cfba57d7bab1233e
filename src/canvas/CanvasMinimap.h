#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class CanvasEditor;

// The 240 x 160 minimap: every node as a small rectangle coloured by type and the visible area
// outlined. Pressing and dragging in it moves the view so the point under the pointer comes to
// the centre of the canvas area.
Q_MOC_INCLUDE("CanvasEditor.h")

class CanvasMinimap : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)

public:
    explicit CanvasMinimap(QQuickItem *parent = nullptr);

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);
    void paint(QPainter *painter) override;

signals:
    void editorChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void drawNodes();

    QPointer<CanvasEditor> m_editor;
    QImage m_nodes;
    bool m_nodesDirty = true;
    bool m_dragging = false;
};
