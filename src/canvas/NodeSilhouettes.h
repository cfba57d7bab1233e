#pragma once

#include "EditorLayer.h"

#include <QTimer>
#include <QtQml/qqmlregistration.h>

class OverviewPictures;

// Nodes without a delegate drawn in one scene-graph item: every node in the overview (below
// 20 %), and nodes whose delegate is still waiting for its frame. Each is a box with a simple
// face: a picture node shows its picture (from the picture's smallest level, shared pages of
// small copies), a text node its text as lines, the rest their plain fill. The shapes are
// rebuilt only when that list changes or pictures arrive; pan and zoom only move the transform
// above them.
class NodeSilhouettes : public EditorLayer {
    Q_OBJECT
    QML_ELEMENT

public:
    /// Pictures moved into the shared pages per frame, so their upload is spread over frames.
    static constexpr int PicturesPerFrame = 48;
    /// How long the pages outlive the overview, so zooming back and forth keeps them.
    static constexpr int ReleaseDelayMs = 400;

    explicit NodeSilhouettes(QQuickItem *parent = nullptr);
    ~NodeSilhouettes() override;

    void paint(QPainter *painter) override;

    OverviewPictures *pictures() const { return m_pictures; }

protected:
    void wire(CanvasEditor *editor) override;
    QSGNode *updateSceneNode(QSGNode *oldNode) override;

private:
    void askForPictures();

    OverviewPictures *m_pictures;
    /// Frees the pictures' pages a moment after the last picture left the list.
    QTimer m_release;
    bool m_dirty = true;
};
