#pragma once

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class MaskCanvas;
class QSGNode;
class QSGSimpleTextureNode;
Q_MOC_INCLUDE("MaskCanvas.h")

// The brush surface of the local-edit dialog, laid over the shown picture: turns pointer
// presses, moves and releases into strokes of its canvas (in picture pixels), shows the mask in
// translucent blue with one texture per tile (only changed tiles are uploaded again) and the
// dashed outline after a stroke.
class MaskOverlay : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MaskCanvas *canvas READ canvas WRITE setCanvas NOTIFY canvasChanged)

public:
    /// rgba(37, 99, 235, .38), premultiplied.
    static QRgb fillColor();
    explicit MaskOverlay(QQuickItem *parent = nullptr);

    MaskCanvas *canvas() const { return m_canvas; }
    void setCanvas(MaskCanvas *canvas);
    /// The tile as shown: the fill colour scaled by the mask's alpha.
    static QImage tint(const QImage &tile);

signals:
    void canvasChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QPointF toPicture(QPointF point) const;

    QPointer<MaskCanvas> m_canvas;
    // Tiles changed since the last frame; a null image removes the tile's texture.
    QHash<QPoint, QImage> m_pending;
    bool m_resetTiles = true;
    bool m_outlineChanged = true;
};
