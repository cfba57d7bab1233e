#include "NodeSilhouettes.h"

#include "CanvasEditor.h"
#include "CanvasTheme.h"
#include "EditorViewport.h"
#include "SceneBackend.h"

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
    : QQuickPaintedItem(parent) {
    setFlag(ItemHasContents, true);
}

void NodeSilhouettes::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    if (m_editor) {
        disconnect(m_editor, nullptr, this, nullptr);
        disconnect(m_editor->viewport(), nullptr, this, nullptr);
        disconnect(m_editor->theme(), nullptr, this, nullptr);
    }
    m_editor = editor;
    if (m_editor) {
        const auto dirty = [this] {
            m_dirty = true;
            update();
        };
        connect(m_editor, &CanvasEditor::silhouettesChanged, this, dirty);
        connect(m_editor->theme(), &CanvasTheme::changed, this, dirty);
        connect(m_editor->viewport(), &EditorViewport::changed, this, [this] { update(); });
    }
    m_dirty = true;
    update();
    emit editorChanged();
}

void NodeSilhouettes::paint(QPainter *painter) {
    if (!m_editor)
        return;
    const EditorViewport *viewport = m_editor->viewport();
    const double k = viewport->k();
    const Colors colors = colorsOf(m_editor->theme());
    painter->translate(viewport->x(), viewport->y());
    painter->scale(k, k);
    for (const CanvasEditor::Silhouette &shape : m_editor->silhouettes()) {
        QPen pen(shape.highlighted ? colors.highlight : colors.border, borderWidth(k));
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(shape.picture ? colors.picture : colors.fill);
        painter->drawRect(shape.box);
    }
}

QSGNode *NodeSilhouettes::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) {
    if (SceneBackend::isSoftware(this))
        return QQuickPaintedItem::updatePaintNode(oldNode, data);
    if (!m_editor) {
        delete oldNode;
        return nullptr;
    }
    auto *root = static_cast<QSGTransformNode *>(oldNode);
    QSGGeometryNode *shapes = nullptr;
    if (!root) {
        root = new QSGTransformNode;
        shapes = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        shapes->setGeometry(geometry);
        shapes->setFlag(QSGNode::OwnsGeometry);
        auto *material = new QSGVertexColorMaterial;
        // Unbatched: the vertices stay uploaded while only the transform above them changes.
        material->setFlag(QSGMaterial::NoBatching);
        shapes->setMaterial(material);
        shapes->setFlag(QSGNode::OwnsMaterial);
        shapes->setFlag(QSGNode::OwnedByParent);
        root->appendChildNode(shapes);
        m_dirty = true;
    } else {
        shapes = static_cast<QSGGeometryNode *>(root->firstChild());
    }
    const EditorViewport *viewport = m_editor->viewport();
    const double k = viewport->k();
    QMatrix4x4 matrix;
    matrix.translate(float(viewport->x()), float(viewport->y()));
    matrix.scale(float(k));
    root->setMatrix(matrix);
    if (k != m_builtScale)
        m_dirty = true;
    if (!m_dirty)
        return root;
    m_dirty = false;
    m_builtScale = k;

    const QList<CanvasEditor::Silhouette> &list = m_editor->silhouettes();
    QSGGeometry *geometry = shapes->geometry();
    geometry->allocate(int(list.size() * 6 * 5));
    QSGGeometry::ColoredPoint2D *out = geometry->vertexDataAsColoredPoint2D();
    const auto quad = [&out](const QRectF &r, const QColor &c) {
        const auto set = [&](double x, double y) {
            (out++)->set(float(x), float(y), uchar(c.red() * c.alphaF()),
                         uchar(c.green() * c.alphaF()), uchar(c.blue() * c.alphaF()),
                         uchar(c.alpha()));
        };
        set(r.left(), r.top());
        set(r.right(), r.top());
        set(r.left(), r.bottom());
        set(r.right(), r.top());
        set(r.right(), r.bottom());
        set(r.left(), r.bottom());
    };
    const Colors colors = colorsOf(m_editor->theme());
    const double border = borderWidth(k);
    for (const CanvasEditor::Silhouette &shape : list) {
        const QRectF &b = shape.box;
        const QColor edge = shape.highlighted ? colors.highlight : colors.border;
        quad(b, shape.picture ? colors.picture : colors.fill);
        quad({b.left(), b.top(), b.width(), border}, edge);
        quad({b.left(), b.bottom() - border, b.width(), border}, edge);
        quad({b.left(), b.top(), border, b.height()}, edge);
        quad({b.right() - border, b.top(), border, b.height()}, edge);
    }
    shapes->markDirty(QSGNode::DirtyGeometry);
    return root;
}
