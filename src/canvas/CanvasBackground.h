#pragma once

#include "BackgroundPattern.h"
#include "EditorLayer.h"

#include <QtQml/qqmlregistration.h>

// The background of the canvas area with its pattern (dots or lines) in the canvas theme. Lines
// are one-pixel opaque quads over the area's own colour; dots, and lines in cells smaller than
// QuadLinesFromCell pixels, are one opaque textured rectangle repeating a small tile, offset by
// the pan and rescaled with the zoom. "blank" draws nothing (the area's own colour shows). The
// software renderer, which cannot repeat textures, gets the tile painted as a brush.
class CanvasBackground : public EditorLayer {
    Q_OBJECT
    QML_ELEMENT

public:
    /// The smallest cell, in pixels, whose lines are drawn as quads.
    static constexpr double QuadLinesFromCell = 8;

    explicit CanvasBackground(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;

protected:
    void wire(CanvasEditor *editor) override;
    QSGNode *updateSceneNode(QSGNode *oldNode) override;

private:
    BackgroundPattern currentPattern();
    QSGNode *updateLines(QSGNode *oldNode);

    BackgroundPattern m_pattern;
    QString m_patternKey;
};
