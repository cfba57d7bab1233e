#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QSGTextureProvider;

// The texture of another item (a hidden Image) drawn as a rounded rectangle: one textured
// geometry node whose outline is the rounded rectangle itself, so clipping costs no extra render
// pass, no mask texture and no shader of its own. The software renderer cannot draw geometry
// nodes: there `active` is false and the page shows the source item itself instead.
class RoundedPicture : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    /// Where the picture is drawn inside this item (the letter-boxed rectangle of an Image).
    Q_PROPERTY(QRectF pictureRect READ pictureRect WRITE setPictureRect NOTIFY pictureRectChanged)
    /// False under the software renderer and before the item is in a window.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    /// Chords per rounded corner.
    static constexpr int CornerSegments = 8;

    explicit RoundedPicture(QQuickItem *parent = nullptr);

    QQuickItem *source() const { return m_source; }
    void setSource(QQuickItem *source);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    QRectF pictureRect() const { return m_pictureRect; }
    void setPictureRect(const QRectF &rect);
    bool active() const { return m_active; }

    /// The outline as a triangle strip of vertical slices, top and bottom point of each, for
    /// `rect` with corners of `radius` (at most half the shorter side).
    static QList<QPointF> outline(const QRectF &rect, double radius);

signals:
    void sourceChanged();
    void radiusChanged();
    void pictureRectChanged();
    void activeChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void updateActive();

    QPointer<QQuickItem> m_source;
    QPointer<QSGTextureProvider> m_provider;
    double m_radius = 0;
    QRectF m_pictureRect;
    bool m_active = false;
    bool m_geometryDirty = true;
};
