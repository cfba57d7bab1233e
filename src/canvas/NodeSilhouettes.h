#pragma once

#include "EditorLayer.h"

#include <QtQml/qqmlregistration.h>

// Nodes without a delegate drawn as plain boxes in one scene-graph item: every node in the
// overview (below 20 %), and nodes whose delegate is still waiting for its frame. The shapes are
// rebuilt only when that list changes; pan and zoom only move the transform above them.
class NodeSilhouettes : public EditorLayer {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit NodeSilhouettes(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;

protected:
    void wire(CanvasEditor *editor) override;
    QSGNode *updateSceneNode(QSGNode *oldNode) override;

private:
    bool m_dirty = true;
};
