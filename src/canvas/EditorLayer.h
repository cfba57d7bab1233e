#pragma once

#include <QList>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class CanvasEditor;

// An item of the canvas page that draws or takes input for one editor. It owns the wiring: what
// a layer connects in wire() is cut when the editor changes or goes, and the layer repaints. It
// also owns the renderer switch: a scene-graph layer builds its nodes in updateSceneNode(), and
// under the software renderer (no geometry nodes, no repeating textures) paints with QPainter.
Q_MOC_INCLUDE("CanvasEditor.h")

class EditorLayer : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)

public:
    enum class Drawing {
        /// paint() always.
        Painted,
        /// updateSceneNode(), or paint() under the software renderer.
        SceneGraph,
        /// Nothing drawn: the layer only takes input.
        Nothing
    };

    EditorLayer(Drawing drawing, QQuickItem *parent);

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);
    /// What paint() draws; the default draws nothing.
    void paint(QPainter *painter) override;

    /// True when the item's window draws with the software renderer.
    static bool isSoftware(const QQuickItem *item);

signals:
    void editorChanged();

protected:
    /// Connects the layer to a new editor; hand each connection to keep().
    virtual void wire(CanvasEditor *editor) = 0;
    void keep(const QMetaObject::Connection &connection) { m_wiring.append(connection); }
    /// The layer's scene-graph nodes, with an editor set; `oldNode` is what it returned last.
    virtual QSGNode *updateSceneNode(QSGNode *oldNode);
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) final;

private:
    const Drawing m_drawing;
    QPointer<CanvasEditor> m_editor;
    QList<QMetaObject::Connection> m_wiring;
};
