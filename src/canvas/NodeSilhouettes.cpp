#include "NodeSilhouettes.h"

#include "CanvasEditor.h"
#include "CanvasTheme.h"
#include "EditorViewport.h"

#include <QPainter>
#include <QSGGeometryNode>
#include <QSGTransformNode>
#include <QSGVertexColorMaterial>

namespace {
// Border width in world units, at least one pixel on screen.
double borderWidth(double k) {
    return std::max(2.0, 1 / k);
}

struct Colors {
    QColor fill;
    QColor picture;
    QColor border;
    QColor highlight;
};

Colors colorsOf(const CanvasTheme *theme) {
    return {theme->fill(), theme->stroke(), theme->stroke(), theme->accent()};
}
} // namespace

NodeSilhouettes::NodeSilhouettes(QQuickItem *parent)
    : EditorLayer(Drawing::SceneGraph, parent) {}

void NodeSilhouettes::wire(CanvasEditor *editor) {
    const auto dirty = [this] {
        m_dirty = true;
        update();
    };
    keep(connect(editor, &CanvasEditor::silhouettesChanged, this, dirty));
    keep(connect(editor->theme(), &CanvasTheme::changed, this, dirty));
    keep(connect(editor->viewport(), &EditorViewport::changed, this, [this] { update(); }));
    m_dirty = true;
}

void NodeSilhouettes::paint(QPainter *painter) {
    if (!editor())
        return;
    const EditorViewport *viewport = editor()->viewport();
    const double k = viewport->k();
    const Colors colors = colorsOf(editor()->theme());
    painter->translate(viewport->x(), viewport->y());
    painter->scale(k, k);
    for (const CanvasEditor::Silhouette &shape : editor()->silhouettes()) {
        QPen pen(shape.highlighted ? colors.highlight : colors.border, borderWidth(k));
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(shape.picture ? colors.picture : colors.fill);
        painter->drawRect(shape.box);
    }
}

QSGNode *NodeSilhouettes::updateSceneNode(QSGNode *oldNode) {
    auto *root = static_cast<QSGTransformNode *>(oldNode);
    if (!root) {
        root = new QSGTransformNode;
        const auto add = [root](QSGGeometry::DrawingMode mode) {
            auto *child = new QSGGeometryNode;
            auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
            geometry->setDrawingMode(mode);
            geometry->setLineWidth(1);
            child->setGeometry(geometry);
            child->setFlag(QSGNode::OwnsGeometry);
            auto *material = new QSGVertexColorMaterial;
            // Unbatched: the vertices stay uploaded while only the transform above them changes.
            material->setFlag(QSGMaterial::NoBatching);
            child->setMaterial(material);
            child->setFlag(QSGNode::OwnsMaterial);
            child->setFlag(QSGNode::OwnedByParent);
            root->appendChildNode(child);
        };
        add(QSGGeometry::DrawTriangles);
        // Borders are one-pixel lines: shapes are drawn where a node is a few pixels wide.
        add(QSGGeometry::DrawLines);
        m_dirty = true;
    }
    const EditorViewport *viewport = editor()->viewport();
    QMatrix4x4 matrix;
    matrix.translate(float(viewport->x()), float(viewport->y()));
    matrix.scale(float(viewport->k()));
    root->setMatrix(matrix);
    if (!m_dirty)
        return root;
    m_dirty = false;

    const QList<CanvasEditor::Silhouette> &list = editor()->silhouettes();
    auto *fills = static_cast<QSGGeometryNode *>(root->firstChild());
    auto *borders = static_cast<QSGGeometryNode *>(root->lastChild());
    fills->geometry()->allocate(int(list.size() * 6));
    borders->geometry()->allocate(int(list.size() * 8));
    QSGGeometry::ColoredPoint2D *fill = fills->geometry()->vertexDataAsColoredPoint2D();
    QSGGeometry::ColoredPoint2D *line = borders->geometry()->vertexDataAsColoredPoint2D();
    const auto set = [](QSGGeometry::ColoredPoint2D *&out, QPointF p, const QColor &c) {
        (out++)->set(float(p.x()), float(p.y()), uchar(c.red() * c.alphaF()),
                     uchar(c.green() * c.alphaF()), uchar(c.blue() * c.alphaF()), uchar(c.alpha()));
    };
    const Colors colors = colorsOf(editor()->theme());
    for (const CanvasEditor::Silhouette &shape : list) {
        const QRectF &b = shape.box;
        const QColor &inside = shape.picture ? colors.picture : colors.fill;
        for (const QPointF &p : {b.topLeft(), b.topRight(), b.bottomLeft(), b.topRight(),
                                 b.bottomRight(), b.bottomLeft()})
            set(fill, p, inside);
        const QColor &edge = shape.highlighted ? colors.highlight : colors.border;
        for (const QPointF &p : {b.topLeft(), b.topRight(), b.topRight(), b.bottomRight(),
                                 b.bottomRight(), b.bottomLeft(), b.bottomLeft(), b.topLeft()})
            set(line, p, edge);
    }
    fills->markDirty(QSGNode::DirtyGeometry);
    borders->markDirty(QSGNode::DirtyGeometry);
    return root;
}
