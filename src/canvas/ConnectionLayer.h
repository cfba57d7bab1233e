#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class CanvasEditor;

// Every connection of the board in one scene-graph item: the curves as triangle strips in world
// units under one transform (a pan only moves the transform), inactive ones in the muted colour,
// active ones wider with a glow, and the dashed preview of a connection being drawn. Only curves
// within a region around the view (three view sizes across) are built, so a pan rebuilds them
// only after moving a whole view away and the vertex buffers stay small on large boards.
// Far out,
// where strokes would be thinner than a pixel, they become one-pixel lines. The software renderer
// gets the same curves painted.
Q_MOC_INCLUDE("CanvasEditor.h")

class ConnectionLayer : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)

public:
    static constexpr double Width = 2;
    static constexpr double ActiveWidth = 3;
    static constexpr double GlowWidth = 8;
    static constexpr double InactiveOpacity = 0.82;
    static constexpr double Dash = 5;

    explicit ConnectionLayer(QQuickItem *parent = nullptr);

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);
    void paint(QPainter *painter) override;

signals:
    void editorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    QPointer<CanvasEditor> m_editor;
    bool m_pathsDirty = true;
    bool m_previewDirty = true;
    bool m_hairlines = false;
    QRectF m_region;
};
