#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class CanvasEditor;

// Nodes without a delegate drawn as plain boxes in one scene-graph item: every node in the
// overview (below 20 %), and nodes whose delegate is still waiting for its frame. The shapes are
// rebuilt only when that list changes; pan and zoom only move the transform above them.
Q_MOC_INCLUDE("CanvasEditor.h")

class NodeSilhouettes : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)

public:
    explicit NodeSilhouettes(QQuickItem *parent = nullptr);

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);
    void paint(QPainter *painter) override;

signals:
    void editorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    QPointer<CanvasEditor> m_editor;
    bool m_dirty = true;
};
