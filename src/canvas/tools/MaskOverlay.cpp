/*
 * Turns left-button strokes into calls on a MaskCanvas and draws that canvas's mask and outline
 * through the scene graph. Canvas signals and resizes only set flags or collect tiles and ask for
 * a repaint; updatePaintNode consumes them later and builds the textures and geometry. m_pending
 * carries tile images from the signal handler to that call, and m_resetTiles makes the call
 * replace them with a full copy of the canvas's tiles.
 */
#include "MaskOverlay.h"

#include "MaskCanvas.h"

#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGSimpleTextureNode>
#include <algorithm>

namespace {

// The scene graph children: the outline (shadow, squares) after the tiles.
class OverlayNode : public QSGNode {
public:
    // Keyed by tile index, so a changed tile finds its node again without a walk through the tree.
    QHash<QPoint, QSGSimpleTextureNode *> tiles;
    QSGGeometryNode *shadow = nullptr;
    QSGGeometryNode *squares = nullptr;
};

// Starts with no vertices; setSquares allocates them. The two Owns flags make the node delete its
// geometry and material, which nothing else keeps.
QSGGeometryNode *squareNode(QColor color) {
    auto *node = new QSGGeometryNode;
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    auto *material = new QSGFlatColorMaterial;
    material->setColor(color);
    node->setMaterial(material);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

// Two triangles per point, scaled from picture to item units and widened by `grow` on each side.
// With scale 0.5, side 2 and grow 1, the point (10, 20) spans 4 to 8 across and 9 to 13 down. An
// empty list leaves nothing to draw.
void setSquares(QSGGeometryNode *node, const QList<QPoint> &points, double scale, double side,
                double grow) {
    QSGGeometry *geometry = node->geometry();
    geometry->allocate(int(points.size()) * 6);
    QSGGeometry::Point2D *v = geometry->vertexDataAsPoint2D();
    for (const QPoint &p : points) {
        const float left = float(p.x() * scale - grow);
        const float top = float(p.y() * scale - grow);
        const float right = float(left + side + 2 * grow);
        const float bottom = float(top + side + 2 * grow);
        v[0].set(left, top);
        v[1].set(right, top);
        v[2].set(left, bottom);
        v[3].set(right, top);
        v[4].set(right, bottom);
        v[5].set(left, bottom);
        v += 6;
    }
    node->markDirty(QSGNode::DirtyGeometry);
}

} // namespace

// The alpha is round(96.9) = 97, and premultiplying gives about (14, 38, 89, 97).
QRgb MaskOverlay::fillColor() {
    return qPremultiply(qRgba(37, 99, 235, int(std::lround(0.38 * 255))));
}

MaskOverlay::MaskOverlay(QQuickItem *parent)
    : QQuickItem(parent) {
    // Qt calls updatePaintNode only for items with this flag.
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(Qt::CrossCursor);
}

void MaskOverlay::setCanvas(MaskCanvas *canvas) {
    if (m_canvas == canvas)
        return;
    if (m_canvas)
        disconnect(m_canvas, nullptr, this, nullptr);
    m_canvas = canvas;
    // Nodes on screen and pending images still belong to the previous canvas, so the next frame
    // rebuilds everything from the new one.
    m_resetTiles = true;
    m_outlineChanged = true;
    m_pending.clear();
    if (m_canvas) {
        connect(m_canvas, &MaskCanvas::tilesChanged, this, [this] {
            // takeChangedTiles forgets what it returns, so signals arriving before the next frame
            // must add up here. A tile changed twice keeps its newest image.
            m_pending.insert(m_canvas->takeChangedTiles());
            update();
        });
        connect(m_canvas, &MaskCanvas::outlineChanged, this, [this] {
            m_outlineChanged = true;
            update();
        });
        connect(m_canvas, &MaskCanvas::pictureSizeChanged, this, [this] {
            m_resetTiles = true;
            update();
        });
    }
    update();
    emit canvasChanged();
}

// Scales all four channels alike, which keeps the result validly premultiplied: mask alpha 128
// turns (14, 38, 89, 97) into (7, 19, 44, 48).
QImage MaskOverlay::tint(const QImage &tile) {
    QImage shown(tile.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb full = fillColor();
    const uint r = qRed(full), g = qGreen(full), b = qBlue(full), a = qAlpha(full);
    for (int y = 0; y < tile.height(); ++y) {
        const uchar *alpha = tile.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(shown.scanLine(y));
        for (int x = 0; x < tile.width(); ++x) {
            const uint k = alpha[x];
            out[x] =
                k ? qRgba(int(r * k / 255), int(g * k / 255), int(b * k / 255), int(a * k / 255))
                  : 0;
        }
    }
    return shown;
}

// Proportional per axis and not clamped: x = 250 in an item 500 wide over a picture 1000 wide
// gives 500, and a drag outside the item gives a point outside the picture.
QPointF MaskOverlay::toPicture(QPointF point) const {
    if (!m_canvas || width() <= 0 || height() <= 0)
        return {};
    const QSize size = m_canvas->pictureSize();
    return {point.x() / width() * size.width(), point.y() / height() * size.height()};
}

void MaskOverlay::mousePressEvent(QMouseEvent *event) {
    if (!m_canvas || m_canvas->pictureSize().isEmpty()) {
        // An ignored press is offered to the items below, and this one gets no grab.
        event->ignore();
        return;
    }
    m_canvas->press(toPicture(event->position()));
    event->accept();
}

void MaskOverlay::mouseMoveEvent(QMouseEvent *event) {
    if (m_canvas)
        m_canvas->move(toPicture(event->position()));
}

void MaskOverlay::mouseReleaseEvent(QMouseEvent *event) {
    if (m_canvas) {
        // The release position may differ from the last move, so it becomes the final segment
        // before the stroke ends.
        m_canvas->move(toPicture(event->position()));
        m_canvas->release();
    }
}

// Losing the grab can come without a release event; the stroke has to end here or it would stay
// open.
void MaskOverlay::mouseUngrabEvent() {
    if (m_canvas)
        m_canvas->release();
}

void MaskOverlay::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Nodes are laid out in item coordinates, so a mere change of position needs no rebuild.
    if (newGeometry.size() != oldGeometry.size()) {
        m_resetTiles = true;
        m_outlineChanged = true;
        update();
    }
}

// Qt runs this on the render thread while the GUI thread is blocked, so reading the item's members
// needs no lock. Scene graph nodes may be created and deleted only here.
QSGNode *MaskOverlay::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *root = static_cast<OverlayNode *>(old);
    if (!root) {
        root = new OverlayNode;
        root->shadow = squareNode(QColor(0, 0, 0, 61));
        root->squares = squareNode(QColor(255, 255, 255, 184));
        root->appendChildNode(root->shadow);
        root->appendChildNode(root->squares);
    }
    if (!m_canvas || m_canvas->pictureSize().isEmpty()) {
        qDeleteAll(root->tiles);
        root->tiles.clear();
        setSquares(root->shadow, {}, 1, 0, 0);
        setSquares(root->squares, {}, 1, 0, 0);
        return root;
    }
    const QSize picture = m_canvas->pictureSize();
    const double scale = width() / picture.width();
    const double scaleY = height() / picture.height();
    if (m_resetTiles) {
        // Deleting a node also takes it out of its parent. The full set from allTiles replaces
        // m_pending, so unchanged tiles get a rectangle at the new scale too.
        qDeleteAll(root->tiles);
        root->tiles.clear();
        m_pending = m_canvas->allTiles();
        m_resetTiles = false;
    }
    const int tile = MaskCanvas::kTile;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        QSGSimpleTextureNode *node = root->tiles.value(it.key());
        if (it->isNull()) {
            delete node;
            root->tiles.remove(it.key());
            continue;
        }
        const bool added = !node;
        if (added) {
            node = new QSGSimpleTextureNode;
            node->setOwnsTexture(true);
            node->setFiltering(QSGTexture::Linear);
        }
        // The node owns its texture, so setting a new one frees the one before.
        node->setTexture(window()->createTextureFromImage(tint(*it)));
        node->setRect(it.key().x() * tile * scale, it.key().y() * tile * scaleY, tile * scale,
                      tile * scaleY);
        // Into the tree only once it has a texture: a renderer may read it on insertion.
        if (added) {
            // Children draw in order: tiles inserted before the shadow stay beneath both outline
            // layers.
            root->insertChildNodeBefore(node, root->shadow);
            root->tiles.insert(it.key(), node);
        }
    }
    m_pending.clear();
    if (m_outlineChanged) {
        const QList<QPoint> points = m_canvas->outline();
        const int r = MaskCanvas::outlineStep(picture);
        // Never thinner than a pixel and a half on screen, so a large picture keeps its outline.
        const double side = std::max(1.5, std::max(1.5, double(r)) * scale);
        // The shadow is the same square grown on every side. For a 2400-pixel picture shown 1200
        // wide, r is 2 and scale 0.5: side is 1.5 and the growth 1.25, so the shadow is 4 wide.
        setSquares(root->shadow, points, scale, side, 0.75 * r * scale + 0.5);
        setSquares(root->squares, points, scale, side, 0);
        m_outlineChanged = false;
    }
    return root;
}
