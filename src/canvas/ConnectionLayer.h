#pragma once

#include "EditorLayer.h"

#include <QtQml/qqmlregistration.h>

// Every connection of the board in one scene-graph item: the curves as triangle strips in world
// units under one transform (a pan only moves the transform), inactive ones in the muted colour,
// active ones wider with a glow, and the dashed preview of a connection being drawn. Only curves
// within a region around the view (three view sizes across) are built, so a pan rebuilds them
// only after moving a whole view away and the vertex buffers stay small on large boards. Each
// stroke carries a one-pixel fringe fading to transparent, which smooths its edges on every
// renderer, and strokes are kept at least a pixel thick; far out, where they would be thinner
// than a pixel, they become one-pixel lines. The software renderer gets the same curves painted
// with antialiasing.
class ConnectionLayer : public EditorLayer {
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr double Width = 2;
    static constexpr double ActiveWidth = 3;
    static constexpr double GlowWidth = 8;
    static constexpr double InactiveOpacity = 0.82;
    static constexpr double Dash = 5;

    explicit ConnectionLayer(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;

protected:
    void wire(CanvasEditor *editor) override;
    QSGNode *updateSceneNode(QSGNode *oldNode) override;

private:
    bool m_pathsDirty = true;
    bool m_previewDirty = true;
    /// The zoom the stroke widths were built for: k rounded to a power of two, 0 for lines.
    double m_pixelScale = 0;
    QRectF m_region;
};
