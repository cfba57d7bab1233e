#include "ConnectionLayer.h"

#include "CanvasEditor.h"
#include "CanvasTheme.h"
#include "ConnectionGeometry.h"
#include "EditorViewport.h"
#include "ViewportMath.h"

#include <QPainter>
#include <QPainterPath>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGTransformNode>
#include <cmath>

namespace {

// One colour, one width: every polyline handed in becomes part of one triangle strip.
class StrokeNode : public QSGGeometryNode {
public:
    StrokeNode()
        : m_geometry(QSGGeometry::defaultAttributes_Point2D(), 0) {
        m_geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
        setGeometry(&m_geometry);
        // Unbatched: the vertices stay uploaded while only the transform above them changes.
        m_material.setFlag(QSGMaterial::NoBatching);
        setMaterial(&m_material);
    }
    void setColor(const QColor &color) {
        if (m_material.color() == color)
            return;
        m_material.setColor(color);
        markDirty(DirtyMaterial);
    }
    void clear() {
        if (m_geometry.vertexCount() == 0)
            return;
        m_geometry.allocate(0);
        markDirty(DirtyGeometry);
    }
    // One-pixel lines whatever the scale, for a view so far out that strokes are thinner.
    void setHairlines(const QList<const QList<QPointF> *> &lines) {
        qsizetype count = 0;
        for (const QList<QPointF> *line : lines)
            count += line->size() >= 2 ? (line->size() - 1) * 2 : 0;
        m_geometry.setDrawingMode(QSGGeometry::DrawLines);
        m_geometry.setLineWidth(1);
        m_geometry.allocate(int(count));
        QSGGeometry::Point2D *out = m_geometry.vertexDataAsPoint2D();
        for (const QList<QPointF> *line : lines) {
            for (qsizetype i = 1; i < line->size(); ++i) {
                (out++)->set(float(line->at(i - 1).x()), float(line->at(i - 1).y()));
                (out++)->set(float(line->at(i).x()), float(line->at(i).y()));
            }
        }
        markDirty(DirtyGeometry);
    }
    void setLines(const QList<const QList<QPointF> *> &lines, double halfWidth) {
        m_geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
        qsizetype count = 0;
        for (const QList<QPointF> *line : lines)
            count += line->size() >= 2 ? line->size() * 2 + 2 : 0;
        m_geometry.allocate(int(count));
        QSGGeometry::Point2D *out = m_geometry.vertexDataAsPoint2D();
        for (const QList<QPointF> *line : lines) {
            const QList<QPointF> &points = *line;
            if (points.size() < 2)
                continue;
            QSGGeometry::Point2D *first = out;
            for (qsizetype i = 0; i < points.size(); ++i) {
                const QPointF before = points[std::max<qsizetype>(i - 1, 0)];
                const QPointF after = points[std::min(i + 1, points.size() - 1)];
                QPointF direction = after - before;
                const double length = std::hypot(direction.x(), direction.y());
                direction = length > 0 ? direction / length : QPointF(1, 0);
                const QPointF normal(-direction.y() * halfWidth, direction.x() * halfWidth);
                (out++)->set(float(points[i].x() + normal.x()), float(points[i].y() + normal.y()));
                (out++)->set(float(points[i].x() - normal.x()), float(points[i].y() - normal.y()));
            }
            // Degenerate joins between separate lines: repeat the first and last vertex.
            QSGGeometry::Point2D last = *(out - 1);
            QSGGeometry::Point2D start = *first;
            std::memmove(first + 1, first, size_t(out - first) * sizeof(QSGGeometry::Point2D));
            *first = start;
            ++out;
            *out++ = last;
        }
        markDirty(DirtyGeometry);
    }

private:
    QSGGeometry m_geometry;
    QSGFlatColorMaterial m_material;
};

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// The dashes of a polyline, dash and gap of equal length, as separate short polylines.
QList<QList<QPointF>> dashes(const QList<QPointF> &points, double dash) {
    QList<QList<QPointF>> out;
    bool drawing = true;
    double left = dash;
    QList<QPointF> current;
    if (!points.isEmpty())
        current.append(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        QPointF a = points[i - 1];
        const QPointF b = points[i];
        double segment = QLineF(a, b).length();
        while (segment > 0) {
            const double step = std::min(left, segment);
            const QPointF p = a + (b - a) * (step / segment);
            if (drawing)
                current.append(p);
            segment -= step;
            left -= step;
            a = p;
            if (left <= 0) {
                if (drawing && current.size() >= 2)
                    out.append(current);
                current.clear();
                drawing = !drawing;
                left = dash;
                if (drawing)
                    current.append(a);
            }
        }
    }
    if (drawing && current.size() >= 2)
        out.append(current);
    return out;
}

enum Child { Inactive, GlowOuter, GlowInner, Active, Preview, ChildCount };

// A straight horizontal or vertical curve has an empty bounding box, which QRectF never
// counts as intersecting; the stroke's own width is added first.
bool strokeMeets(const ConnectionGeometry::Path &path, const QRectF &area, double halfWidth) {
    return path.bounds.adjusted(-halfWidth, -halfWidth, halfWidth, halfWidth).intersects(area);
}

} // namespace

ConnectionLayer::ConnectionLayer(QQuickItem *parent)
    : EditorLayer(Drawing::SceneGraph, parent) {}

void ConnectionLayer::wire(CanvasEditor *editor) {
    const auto paths = [this] {
        m_pathsDirty = true;
        update();
    };
    keep(connect(editor->connections(), &ConnectionGeometry::pathsChanged, this, paths));
    keep(connect(editor->connections(), &ConnectionGeometry::activeChanged, this, paths));
    keep(connect(editor->theme(), &CanvasTheme::changed, this, paths));
    keep(connect(editor->connections(), &ConnectionGeometry::previewChanged, this, [this] {
        m_previewDirty = true;
        update();
    }));
    keep(connect(editor->viewport(), &EditorViewport::changed, this, [this] { update(); }));
    m_pathsDirty = m_previewDirty = true;
}

void ConnectionLayer::paint(QPainter *painter) {
    if (!editor())
        return;
    const EditorViewport *viewport = editor()->viewport();
    const double k = viewport->k();
    const CanvasTheme *theme = editor()->theme();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(viewport->x(), viewport->y());
    painter->scale(k, k);
    const QRectF visible = ViewportMath::visibleWorld(viewport->value(), viewport->area());
    const auto stroke = [&](const QList<QPointF> &points, const QPen &pen) {
        painter->setPen(pen);
        painter->drawPolyline(points.constData(), int(points.size()));
    };
    const auto pen = [k](const QColor &color, double width) {
        QPen made(color, std::max(width, 1 / k));
        made.setCapStyle(Qt::RoundCap);
        made.setJoinStyle(Qt::RoundJoin);
        return made;
    };
    const ConnectionGeometry *geometry = editor()->connections();
    for (const ConnectionGeometry::Path &path : geometry->paths()) {
        if (!path.active && strokeMeets(path, visible, Width))
            stroke(path.points, pen(withAlpha(theme->muted(), InactiveOpacity), Width));
    }
    for (const ConnectionGeometry::Path &path : geometry->paths()) {
        if (!path.active || !strokeMeets(path, visible, ActiveWidth + 2 * GlowWidth))
            continue;
        stroke(path.points,
               pen(withAlpha(theme->activeStroke(), 0.1), ActiveWidth + 2 * GlowWidth));
        stroke(path.points, pen(withAlpha(theme->activeStroke(), 0.2), ActiveWidth + GlowWidth));
        stroke(path.points, pen(theme->activeStroke(), ActiveWidth));
    }
    if (geometry->preview()) {
        QPen dashed = pen(theme->activeStroke(), Width);
        dashed.setCapStyle(Qt::FlatCap);
        dashed.setDashPattern({Dash / dashed.widthF(), Dash / dashed.widthF()});
        stroke(geometry->previewPoints(), dashed);
    }
}

QSGNode *ConnectionLayer::updateSceneNode(QSGNode *oldNode) {
    auto *root = static_cast<QSGTransformNode *>(oldNode);
    if (!root) {
        root = new QSGTransformNode;
        for (int i = 0; i < ChildCount; ++i) {
            auto *child = new StrokeNode;
            child->setFlag(QSGNode::OwnedByParent);
            root->appendChildNode(child);
        }
        m_pathsDirty = m_previewDirty = true;
    }
    const EditorViewport *viewport = editor()->viewport();
    const double k = viewport->k();
    QMatrix4x4 matrix;
    matrix.translate(float(viewport->x()), float(viewport->y()));
    matrix.scale(float(k));
    root->setMatrix(matrix);

    // Below k = 0.5 a two-unit stroke is thinner than a pixel: the curves are drawn as
    // one-pixel lines instead, which need no rebuilding while the zoom changes.
    const bool hairlines = k < 1 / Width;
    if (hairlines != m_hairlines) {
        m_hairlines = hairlines;
        m_pathsDirty = m_previewDirty = true;
    }
    const auto child = [root](int index) {
        return static_cast<StrokeNode *>(root->childAtIndex(index));
    };
    const CanvasTheme *theme = editor()->theme();
    const ConnectionGeometry *geometry = editor()->connections();
    const QRectF visible = ViewportMath::visibleWorld(viewport->value(), viewport->area());
    // Rebuilt once the view leaves the region, or when the region has become far larger than the
    // view after zooming in.
    if (!m_region.contains(visible) || m_region.width() > 6 * visible.width())
        m_pathsDirty = true;
    if (m_pathsDirty) {
        m_pathsDirty = false;
        m_region = visible.adjusted(-visible.width(), -visible.height(), visible.width(),
                                    visible.height());
        QList<const QList<QPointF> *> inactive;
        QList<const QList<QPointF> *> active;
        for (const ConnectionGeometry::Path &path : geometry->paths()) {
            if (strokeMeets(path, m_region, ActiveWidth + 2 * GlowWidth))
                (path.active ? active : inactive).append(&path.points);
        }
        child(Inactive)->setColor(withAlpha(theme->muted(), InactiveOpacity));
        child(GlowOuter)->setColor(withAlpha(theme->activeStroke(), 0.1));
        child(GlowInner)->setColor(withAlpha(theme->activeStroke(), 0.2));
        child(Active)->setColor(theme->activeStroke());
        if (hairlines) {
            child(Inactive)->setHairlines(inactive);
            child(GlowOuter)->clear();
            child(GlowInner)->clear();
            child(Active)->setHairlines(active);
        } else {
            child(Inactive)->setLines(inactive, Width / 2);
            child(GlowOuter)->setLines(active, (ActiveWidth + 2 * GlowWidth) / 2);
            child(GlowInner)->setLines(active, (ActiveWidth + GlowWidth) / 2);
            child(Active)->setLines(active, ActiveWidth / 2);
        }
    }
    if (m_previewDirty) {
        m_previewDirty = false;
        const QList<QList<QPointF>> pieces = dashes(geometry->previewPoints(), Dash);
        QList<const QList<QPointF> *> lines;
        for (const QList<QPointF> &piece : pieces)
            lines.append(&piece);
        child(Preview)->setColor(theme->activeStroke());
        if (hairlines)
            child(Preview)->setHairlines(lines);
        else
            child(Preview)->setLines(lines, Width / 2);
    }
    return root;
}
