#include "ConnectionLayer.h"

#include "CanvasEditor.h"
#include "CanvasTheme.h"
#include "ConnectionGeometry.h"
#include "EditorViewport.h"
#include "MeshPieces.h"
#include "StrokeMesh.h"
#include "ViewportMath.h"

#include <QPainter>
#include <QPainterPath>
#include <QSGTransformNode>
#include <algorithm>
#include <cmath>

namespace {

// One colour, one width: every polyline handed in becomes part of an indexed triangle list, a
// solid core with a fringe that fades out over about a pixel on each side, so the curves are
// smooth without multisampling.
class StrokeNode : public MeshPieces {
public:
    void setColor(const QColor &color) { m_color = color; }
    // One-pixel lines whatever the scale, for a view so far out that strokes are thinner. There
    // every curve is in view at once, and triangles for all of them (fringed or not) cost the
    // software rasterizer far more memory and frame time than lines.
    void setHairlines(const QList<const QList<QPointF> *> &lines) {
        qsizetype count = 0;
        for (const QList<QPointF> *line : lines)
            count += line->size() >= 2 ? (line->size() - 1) * 2 : 0;
        QList<QSGGeometry::ColoredPoint2D> vertices(count);
        QSGGeometry::ColoredPoint2D *out = vertices.data();
        const Premultiplied colour = premultiplied(1);
        const auto put = [&](QPointF point) {
            (out++)->set(float(point.x()), float(point.y()), colour.red, colour.green, colour.blue,
                         colour.alpha);
        };
        for (const QList<QPointF> *line : lines) {
            for (qsizetype i = 1; i < line->size(); ++i) {
                put(line->at(i - 1));
                put(line->at(i));
            }
        }
        setVertices(QSGGeometry::DrawLines, vertices, 2);
    }
    // `halfWidth` and `fringe` in world units. Whole lines go into pieces of about PieceVertices.
    void setLines(const QList<const QList<QPointF> *> &lines, double halfWidth, double fringe) {
        int pieces = 0;
        StrokeMesh::Mesh mesh;
        const auto flush = [&] {
            if (mesh.vertices.isEmpty())
                return;
            QSGGeometry *geometry = piece(pieces++, QSGGeometry::DrawTriangles,
                                          int(mesh.vertices.size()), int(mesh.indices.size()));
            QSGGeometry::ColoredPoint2D *out = geometry->vertexDataAsColoredPoint2D();
            for (const StrokeMesh::Vertex &vertex : std::as_const(mesh.vertices)) {
                const Premultiplied colour = premultiplied(vertex.alpha);
                (out++)->set(vertex.x, vertex.y, colour.red, colour.green, colour.blue,
                             colour.alpha);
            }
            std::copy(mesh.indices.cbegin(), mesh.indices.cend(), geometry->indexDataAsUInt());
            mesh.vertices.clear();
            mesh.indices.clear();
        };
        // A piece ends with the line that takes it past PieceVertices; a curve has at most 33
        // points.
        mesh.vertices.reserve(PieceVertices + 33 * StrokeMesh::VerticesPerPoint);
        mesh.indices.reserve(PieceVertices / StrokeMesh::VerticesPerPoint *
                             StrokeMesh::IndicesPerSegment);
        for (const QList<QPointF> *line : lines) {
            StrokeMesh::append(mesh, *line, halfWidth, fringe);
            if (mesh.vertices.size() >= PieceVertices)
                flush();
        }
        flush();
        keep(pieces);
    }

private:
    struct Premultiplied {
        uchar red, green, blue, alpha;
    };
    // The material takes premultiplied colours.
    Premultiplied premultiplied(float coverage) const {
        const float a = float(m_color.alphaF()) * coverage;
        const auto channel = [a](float value) { return uchar(std::lround(value * a * 255)); };
        return {channel(m_color.redF()), channel(m_color.greenF()), channel(m_color.blueF()),
                channel(1)};
    }

    QColor m_color;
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
    // one-pixel lines, which need no rebuilding while the zoom changes. Above, widths are set in
    // pixels for the power of two nearest to k, so the fringe stays about a pixel wide (0.7 to
    // 1.4) and the strokes at least a pixel thick, while the vertices are rebuilt only when the
    // zoom crosses into another power of two.
    const bool hairlines = k < 1 / Width;
    const double pixelScale = hairlines ? 0 : std::exp2(std::round(std::log2(k)));
    if (pixelScale != m_pixelScale) {
        m_pixelScale = pixelScale;
        m_pathsDirty = m_previewDirty = true;
    }
    const double pixel = hairlines ? 0 : 1 / pixelScale;
    const auto halfWidth = [pixel](double width) { return std::max(width, pixel) / 2; };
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
            child(Inactive)->setLines(inactive, halfWidth(Width), pixel);
            child(GlowOuter)->setLines(active, (ActiveWidth + 2 * GlowWidth) / 2, pixel);
            child(GlowInner)->setLines(active, (ActiveWidth + GlowWidth) / 2, pixel);
            child(Active)->setLines(active, halfWidth(ActiveWidth), pixel);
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
            child(Preview)->setLines(lines, halfWidth(Width), pixel);
    }
    return root;
}
