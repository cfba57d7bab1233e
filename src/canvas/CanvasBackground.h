#pragma once

#include "BackgroundPattern.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class CanvasEditor;

// The background of the canvas area with its pattern (dots or lines) in the canvas theme: one
// opaque textured rectangle repeating a small tile, offset by the pan and rescaled with the zoom.
// "blank" draws nothing (the area's own colour shows). The software renderer, which cannot repeat
// textures, gets the same tile painted as a brush.
Q_MOC_INCLUDE("CanvasEditor.h")

class CanvasBackground : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)

public:
    explicit CanvasBackground(QQuickItem *parent = nullptr);

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);
    void paint(QPainter *painter) override;

signals:
    void editorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    BackgroundPattern currentPattern();

    QPointer<CanvasEditor> m_editor;
    BackgroundPattern m_pattern;
    QString m_patternKey;
};
