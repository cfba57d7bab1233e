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
#include <numbers>

namespace {

// A textured node that owns its geometry and material.
class PictureNode : public QSGGeometryNode {
public:
    PictureNode()
        : m_geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0) {
        m_geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
        setGeometry(&m_geometry);
        setMaterial(&m_material);
    }
    QSGGeometry m_geometry;
    QSGTextureMaterial m_material;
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
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return strip;
    const double r = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0,
                                std::min(rect.width(), rect.height()) / 2);
    const int segments = r > 0 ? CornerSegments : 0;
    strip.reserve(4 * (segments + 1));
    const auto slice = [&](double x, double inset) {
        strip.append({x, rect.top() + inset});
        strip.append({x, rect.bottom() - inset});
    };
    // Left corners from the left edge inwards, then the right corners outwards.
    for (int i = 0; i <= segments; ++i) {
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
    QSGTextureProvider *provider = m_active && m_source && m_source->isTextureProvider()
                                       ? m_source->textureProvider()
                                       : nullptr;
    if (provider != m_provider) {
        if (m_provider)
            disconnect(m_provider, nullptr, this, nullptr);
        m_provider = provider;
        if (provider)
            connect(provider, &QSGTextureProvider::textureChanged, this, &QQuickItem::update,
                    Qt::QueuedConnection);
    }
    QSGTexture *texture = provider ? provider->texture() : nullptr;
    if (!texture || m_pictureRect.isEmpty()) {
        delete oldNode;
        m_geometryDirty = true;
        return nullptr;
    }
    auto *node = static_cast<PictureNode *>(oldNode);
    if (!node) {
        node = new PictureNode;
        m_geometryDirty = true;
    }
    if (node->m_material.texture() != texture) {
        node->m_material.setTexture(texture);
        // The texture's place in an atlas can change with the texture.
        m_geometryDirty = true;
    }
    // Pictures are decoded at about the size they are shown at: linear filtering is enough, and
    // a texture in the shared atlas has no mipmap levels to sample.
    node->m_material.setFiltering(QSGTexture::Linear);
    node->m_material.setMipmapFiltering(QSGTexture::None);
    node->markDirty(QSGNode::DirtyMaterial);
    if (m_geometryDirty) {
        m_geometryDirty = false;
        const QList<QPointF> strip = outline(m_pictureRect, m_radius);
        const QRectF sub = texture->normalizedTextureSubRect();
        node->m_geometry.allocate(int(strip.size()));
        QSGGeometry::TexturedPoint2D *out = node->m_geometry.vertexDataAsTexturedPoint2D();
        for (const QPointF &point : strip) {
            const double u = (point.x() - m_pictureRect.left()) / m_pictureRect.width();
            const double v = (point.y() - m_pictureRect.top()) / m_pictureRect.height();
            (out++)->set(float(point.x()), float(point.y()), float(sub.left() + u * sub.width()),
                         float(sub.top() + v * sub.height()));
        }
        node->markDirty(QSGNode::DirtyGeometry);
    }
    return node;
}
