/*
 * Draws the backdrop of the canvas, as scene graph nodes in updateSceneNode or with a painter in
 * paint. Cells of at least QuadLinesFromCell pixels in "lines" mode become a LinesNode; other
 * patterns become a PatternNode that repeats one tile. The two node types replace each other as
 * mode and zoom change, so each path first deletes a node of the other type. currentPattern caches
 * the tile under a key that leaves out the pan, which makes a pan a matter of moving vertices or
 * the brush.
 */
#include "CanvasBackground.h"

#include "CanvasEditor.h"
#include "CanvasTheme.h"
#include "EditorViewport.h"
#include "ViewportMath.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGTextureMaterial>
#include <cmath>

namespace {
// The textured rectangle; it owns its tile texture.
class PatternNode : public QSGGeometryNode {
public:
    // Geometry and materials are members handed over by address, without the flags that would make
    // the scene graph delete them.
    PatternNode()
        : m_geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4) {
        m_geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
        setGeometry(&m_geometry);
        // The materials hand their own wrap and filter settings to the texture.
        for (QSGOpaqueTextureMaterial *material :
             {&m_opaque, static_cast<QSGOpaqueTextureMaterial *>(&m_material)}) {
            material->setFlag(QSGMaterial::NoBatching);
            // Texture coordinates run past 1, so wrapping is what repeats the tile across the
            // area.
            material->setHorizontalWrapMode(QSGTexture::Repeat);
            material->setVerticalWrapMode(QSGTexture::Repeat);
            material->setFiltering(QSGTexture::Linear);
        }
        setMaterial(&m_material);
        // The renderer uses the opaque material while the node's inherited opacity is 1 and the
        // blended one otherwise, so both must hold the same texture and settings.
        setOpaqueMaterial(&m_opaque);
    }
    // Takes ownership. The previous texture is deleted here, so both materials must be pointed at
    // the new one before the next draw.
    void setTexture(QSGTexture *texture) {
        m_texture.reset(texture);
        m_material.setTexture(texture);
        m_opaque.setTexture(texture);
        markDirty(DirtyMaterial);
    }
    // One period of pixels spans one unit of texture. With period 20 and a pan of 45, ox is 5, so
    // x = 5 maps to 0 and x = 25 to 1. A negative pan works too: fmod(-45, 20) is -5, a shift by a
    // whole tile less.
    void setRect(const QRectF &rect, QPointF offset, double period) {
        // Texture coordinates stay small: only the pan modulo one period matters.
        const double ox = std::fmod(offset.x(), period);
        const double oy = std::fmod(offset.y(), period);
        const auto u = [&](double x) { return float((x - ox) / period); };
        const auto v = [&](double y) { return float((y - oy) / period); };
        auto *vertices = m_geometry.vertexDataAsTexturedPoint2D();
        vertices[0].set(float(rect.left()), float(rect.top()), u(rect.left()), v(rect.top()));
        vertices[1].set(float(rect.right()), float(rect.top()), u(rect.right()), v(rect.top()));
        vertices[2].set(float(rect.left()), float(rect.bottom()), u(rect.left()), v(rect.bottom()));
        vertices[3].set(float(rect.right()), float(rect.bottom()), u(rect.right()),
                        v(rect.bottom()));
        markDirty(DirtyGeometry);
    }
    // The pattern key the current texture was made for; updateSceneNode compares it to decide on a
    // new upload.
    QString key;

private:
    QSGGeometry m_geometry;
    QSGTextureMaterial m_material;
    QSGOpaqueTextureMaterial m_opaque;
    std::unique_ptr<QSGTexture> m_texture;
};

// The lines as opaque one-pixel quads over the area's own fill: only the line pixels are
// drawn, where a textured rectangle would sample every pixel of the area each frame. In small
// cells the quads cost more than that: the software rasteriser shades whole blocks of pixels
// along every line.
class LinesNode : public QSGGeometryNode {
public:
    LinesNode()
        : m_geometry(QSGGeometry::defaultAttributes_Point2D(), 0) {
        m_geometry.setDrawingMode(QSGGeometry::DrawTriangles);
        setGeometry(&m_geometry);
        setMaterial(&m_material);
    }
    // The colour is set again on each update, so an unchanged one must not mark the material
    // dirty.
    void setColor(const QColor &color) {
        if (m_material.color() != color) {
            m_material.setColor(color);
            markDirty(DirtyMaterial);
        }
    }
    // Six vertices, two triangles, per line: 40 columns and 30 rows take 420. The vertex pointer
    // is fetched after allocate(), which may replace the buffer.
    void setLines(const QList<double> &columns, const QList<double> &rows, QSizeF area) {
        m_geometry.allocate(int((columns.size() + rows.size()) * 6));
        QSGGeometry::Point2D *vertex = m_geometry.vertexDataAsPoint2D();
        const auto quad = [&vertex](double left, double top, double right, double bottom) {
            const auto l = float(left), t = float(top), r = float(right), b = float(bottom);
            for (const auto &[x, y] : {std::pair{l, t}, {r, t}, {l, b}, {r, t}, {r, b}, {l, b}})
                (vertex++)->set(x, y);
        };
        for (double x : columns)
            quad(x, 0, x + 1, area.height());
        for (double y : rows)
            quad(0, y, area.width(), y + 1);
        markDirty(DirtyGeometry);
    }

private:
    QSGGeometry m_geometry;
    QSGFlatColorMaterial m_material;
};
} // namespace

CanvasBackground::CanvasBackground(QQuickItem *parent)
    : EditorLayer(Drawing::SceneGraph, parent) {}

// These signals only schedule a redraw; pattern and positions are worked out when drawing happens,
// so several changes can share one update.
void CanvasBackground::wire(CanvasEditor *editor) {
    keep(connect(editor, &CanvasEditor::appearanceChanged, this, [this] { update(); }));
    keep(connect(editor->viewport(), &EditorViewport::changed, this, [this] { update(); }));
    keep(connect(editor->theme(), &CanvasTheme::changed, this, [this] { update(); }));
}

// Returns the cached tile unless mode, zoom or one of the two colours changed. It also refreshes
// m_patternKey, which updateSceneNode relies on. Without an editor it returns an empty pattern and
// leaves the cache alone.
BackgroundPattern CanvasBackground::currentPattern() {
    if (!editor())
        return {};
    const QString mode = editor()->backgroundMode();
    const double k = editor()->viewport()->k();
    const QColor color =
        mode == QLatin1String("dots") ? editor()->theme()->dot() : editor()->theme()->line();
    const QColor background = editor()->theme()->background();
    // Zoom enters with 12 significant digits; scales that differ only beyond that share a tile.
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(mode)
                            .arg(k, 0, 'g', 12)
                            .arg(color.rgba())
                            .arg(background.rgba());
    if (key != m_patternKey) {
        m_patternKey = key;
        m_pattern = BackgroundPattern::make(mode, k, color, background);
    }
    return m_pattern;
}

void CanvasBackground::paint(QPainter *painter) {
    const BackgroundPattern pattern = currentPattern();
    if (pattern.tile.isNull())
        return;
    const double period = pattern.period;
    QBrush brush(pattern.tile);
    QTransform transform;
    // Scaling is applied to a tile point before the shift, so the shift stays in item pixels. With
    // period 20, pan 45 and a tile 16 wide, the tile's right edge lands at 16 * 1.25 + 5 = 25.
    transform.translate(std::fmod(editor()->viewport()->x(), period),
                        std::fmod(editor()->viewport()->y(), period));
    transform.scale(period / pattern.tile.width(), period / pattern.tile.height());
    brush.setTransform(transform);
    // The tile is scaled a little: sampled without filtering, some of its lines would be skipped.
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->fillRect(boundingRect(), brush);
}

// The old node may be null or of either type. Whatever is not returned again must be deleted here.
QSGNode *CanvasBackground::updateSceneNode(QSGNode *oldNode) {
    if (editor()->backgroundMode() == QLatin1String("lines") && width() > 0 && height() > 0 &&
        ViewportMath::patternCellPixels(editor()->viewport()->k()) >= QuadLinesFromCell)
        return updateLines(oldNode);
    auto *node = dynamic_cast<PatternNode *>(oldNode);
    if (!node)
        delete oldNode;
    // Must run before the key comparison below, since it brings m_patternKey up to date.
    const BackgroundPattern pattern = currentPattern();
    if (pattern.tile.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new PatternNode;
    // A new texture is made only for a new key; a pan just rewrites the four vertices.
    if (node->key != m_patternKey) {
        node->key = m_patternKey;
        node->setTexture(window()->createTextureFromImage(pattern.tile));
    }
    node->setRect(boundingRect(), {editor()->viewport()->x(), editor()->viewport()->y()},
                  pattern.period);
    return node;
}

// Counterpart of the tile path: a leftover PatternNode is deleted with its texture. Line positions
// are computed anew on each call, as they depend on pan, zoom and size.
QSGNode *CanvasBackground::updateLines(QSGNode *oldNode) {
    auto *node = dynamic_cast<LinesNode *>(oldNode);
    if (!node) {
        delete oldNode;
        node = new LinesNode;
    }
    const EditorViewport *viewport = editor()->viewport();
    node->setColor(
        BackgroundPattern::lineColor(editor()->theme()->line(), editor()->theme()->background()));
    node->setLines(BackgroundPattern::linePositions(viewport->x(), viewport->k(), width()),
                   BackgroundPattern::linePositions(viewport->y(), viewport->k(), height()),
                   size());
    return node;
}
