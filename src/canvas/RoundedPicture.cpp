/*
 * Draws another item's texture as a rounded rectangle in the scene graph. The setters record what
 * changed and request a frame; updatePaintNode() then looks up the texture provider and passes it,
 * with the strip from outline(), to a PictureNode. From then on the node follows the provider's
 * textures by itself, so a new texture needs no work from the item. m_geometryDirty means that the
 * node's outline or provider is out of date, and it is also set whenever there is no node yet.
 */
#include "RoundedPicture.h"

#include "CanvasEditor.h"
#include "EditorLayer.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGTexture>
#include <QSGTextureMaterial>
#include <QSGTextureProvider>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// A textured node that owns its geometry and material. A provider replaces its texture (and the
// old one goes) without a frame of this item in between, and materials of one batch compare
// their textures, so the material follows the provider at once, on the render thread, and never
// holds no texture: a transparent pixel stands in while the picture has none.
class PictureNode : public QSGGeometryNode {
public:
    explicit PictureNode(QQuickWindow *window)
        : m_geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0)
        , m_empty(emptyTexture(window)) {
        m_geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
        setGeometry(&m_geometry);
        // Pictures are decoded at about the size they are shown at: linear filtering is
        // enough, and a texture in the shared atlas has no mipmap levels to sample.
        m_material.setFiltering(QSGTexture::Linear);
        m_material.setMipmapFiltering(QSGTexture::None);
        m_material.setTexture(m_empty.get());
        setMaterial(&m_material);
    }
    // The node is not a QObject and the connection belongs to the provider, so without this a
    // later textureChanged would call follow() on a deleted node.
    ~PictureNode() override { QObject::disconnect(m_follow); }

    void setPicture(QSGTextureProvider *provider, const QList<QPointF> &strip, const QRectF &rect) {
        if (provider != m_provider) {
            QObject::disconnect(m_follow);
            m_provider = provider;
            if (provider)
                m_follow = QObject::connect(
                    provider, &QSGTextureProvider::textureChanged, provider, [this] { follow(); },
                    Qt::DirectConnection);
        }
        // Kept so that follow() can rewrite the vertices for a new texture without asking the
        // item.
        m_strip = strip;
        m_rect = rect;
        follow();
        // follow() returns early when the texture is unchanged, so a new outline has to be written
        // here.
        writeVertices();
    }

private:
    static std::unique_ptr<QSGTexture> emptyTexture(QQuickWindow *window) {
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        pixel.fill(Qt::transparent);
        return std::unique_ptr<QSGTexture>(window->createTextureFromImage(pixel));
    }

    void follow() {
        QSGTexture *texture = m_provider ? m_provider->texture() : nullptr;
        if (!texture)
            texture = m_empty.get();
        if (texture == m_material.texture())
            return;
        m_material.setTexture(texture);
        markDirty(DirtyMaterial);
        // The texture's place in an atlas can change with the texture.
        if (texture->normalizedTextureSubRect() != m_subRect)
            writeVertices();
    }

    // Maps each outline point linearly from the picture's rectangle to the texture's part of the
    // atlas. For a rectangle starting at x = 10 and 200 wide, a point at x = 60 gives u = 0.25; in
    // a sub-rectangle starting at 0.5 and 0.5 wide it samples at 0.625. Width and height are not
    // zero here, because updatePaintNode() drops the node for an empty rectangle.
    void writeVertices() {
        m_subRect = m_material.texture()->normalizedTextureSubRect();
        m_geometry.allocate(int(m_strip.size()));
        QSGGeometry::TexturedPoint2D *out = m_geometry.vertexDataAsTexturedPoint2D();
        for (const QPointF &point : std::as_const(m_strip)) {
            const double u = (point.x() - m_rect.left()) / m_rect.width();
            const double v = (point.y() - m_rect.top()) / m_rect.height();
            (out++)->set(float(point.x()), float(point.y()),
                         float(m_subRect.left() + u * m_subRect.width()),
                         float(m_subRect.top() + v * m_subRect.height()));
        }
        markDirty(DirtyGeometry);
    }

    QSGGeometry m_geometry;
    QSGTextureMaterial m_material;
    std::unique_ptr<QSGTexture> m_empty;
    QPointer<QSGTextureProvider> m_provider;
    QMetaObject::Connection m_follow;
    QList<QPointF> m_strip;
    QRectF m_rect;
    // The sub-rectangle the current vertices were written for.
    QRectF m_subRect;
};

} // namespace

RoundedPicture::RoundedPicture(QQuickItem *parent)
    : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void RoundedPicture::setSource(QQuickItem *source) {
    if (m_source == source)
        return;
    m_source = source;
    // Forgetting the provider makes the next updatePaintNode() see a change and hand the node its
    // new provider.
    m_provider.clear();
    update();
    emit sourceChanged();
}

void RoundedPicture::setRadius(double radius) {
    if (m_radius == radius)
        return;
    m_radius = radius;
    m_geometryDirty = true;
    update();
    emit radiusChanged();
}

void RoundedPicture::setPictureRect(const QRectF &rect) {
    if (m_pictureRect == rect)
        return;
    m_pictureRect = rect;
    m_geometryDirty = true;
    update();
    emit pictureRectChanged();
}

void RoundedPicture::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemSceneChange)
        updateActive();
    QQuickItem::itemChange(change, value);
}

void RoundedPicture::updateActive() {
    const bool active = window() && !EditorLayer::isSoftware(this);
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
}

QList<QPointF> RoundedPicture::outline(const QRectF &rect, double radius) {
    QList<QPointF> strip;
    // Written as a negated test so that NaN sizes also give an empty strip.
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return strip;
    // A radius of 50 on a 100 by 60 rectangle becomes 30; an infinite or NaN radius becomes 0.
    const double r = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0,
                                std::min(rect.width(), rect.height()) / 2);
    // Each corner step adds a slice of two points on the left and on the right: 36 points with 8
    // segments, 4 for square corners.
    const int segments = r > 0 ? CornerSegments : 0;
    strip.reserve(4 * (segments + 1));
    const auto slice = [&](double x, double inset) {
        strip.append({x, rect.top() + inset});
        strip.append({x, rect.bottom() - inset});
    };
    // Left corners from the left edge inwards, then the right corners outwards.
    for (int i = 0; i <= segments; ++i) {
        // The angle runs from 0, at the left edge with an inset of r, to a quarter turn, r further
        // in with no inset. The max() avoids dividing zero by zero for square corners.
        const double angle = std::numbers::pi / 2 * i / std::max(segments, 1);
        slice(rect.left() + r - r * std::cos(angle), r - r * std::sin(angle));
    }
    for (int i = segments; i >= 0; --i) {
        const double angle = std::numbers::pi / 2 * i / std::max(segments, 1);
        slice(rect.right() - r + r * std::cos(angle), r - r * std::sin(angle));
    }
    return strip;
}

QSGNode *RoundedPicture::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) {
    // textureProvider() may only be called on the render thread, so the lookup happens here and
    // not in setSource().
    QSGTextureProvider *provider = m_active && m_source && m_source->isTextureProvider()
                                       ? m_source->textureProvider()
                                       : nullptr;
    if (provider != m_provider) {
        m_provider = provider;
        m_geometryDirty = true;
    }
    if (!provider || m_pictureRect.isEmpty()) {
        // Returning null does not free the old node; that is up to this function. The flag makes
        // sure that the next node gets its outline.
        delete oldNode;
        m_geometryDirty = true;
        return nullptr;
    }
    auto *node = static_cast<PictureNode *>(oldNode);
    if (!node) {
        node = new PictureNode(window());
        m_geometryDirty = true;
    }
    if (m_geometryDirty) {
        m_geometryDirty = false;
        node->setPicture(provider, outline(m_pictureRect, m_radius), m_pictureRect);
    }
    return node;
}
