#pragma once

#include "CanvasRecords.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// The editor's live view transform and canvas-area size. Changes made by the user (pan, wheel,
// slider, reset, minimap) announce themselves with `moved` so the editor can write them back.
class EditorViewport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CanvasEditor")

    /// Screen offset of the world origin inside the canvas area, in pixels.
    Q_PROPERTY(double x READ x NOTIFY changed)
    Q_PROPERTY(double y READ y NOTIFY changed)
    /// Scale, 0.05 to 5.
    Q_PROPERTY(double k READ k NOTIFY changed)
    /// k·100 rounded, as the zoom control shows it.
    Q_PROPERTY(int zoomPercent READ zoomPercent NOTIFY changed)
    /// The scale pictures are decoded for: k rounded up to a power of two, 0.25 to 4.
    Q_PROPERTY(double detailScale READ detailScale NOTIFY detailScaleChanged)
    /// Canvas-area size in pixels; 1200 x 720 until measured.
    Q_PROPERTY(double areaWidth READ areaWidth NOTIFY areaChanged)
    Q_PROPERTY(double areaHeight READ areaHeight NOTIFY areaChanged)

public:
    explicit EditorViewport(QObject *parent = nullptr);

    double x() const { return m_viewport.x; }
    double y() const { return m_viewport.y; }
    double k() const { return m_viewport.k; }
    int zoomPercent() const;
    double detailScale() const { return m_detailScale; }
    double areaWidth() const { return m_area.width(); }
    double areaHeight() const { return m_area.height(); }
    QSizeF area() const { return m_area; }
    const CanvasViewport &value() const { return m_viewport; }

    /// Takes a viewport from the board (sanitised); does not count as a user move.
    void restore(const CanvasViewport &viewport);
    /// Replaces the viewport as the user moved it.
    void moveTo(const CanvasViewport &viewport);
    Q_INVOKABLE void setArea(double width, double height);

    Q_INVOKABLE QPointF screenToWorld(QPointF areaPoint) const;
    Q_INVOKABLE QPointF worldToScreen(QPointF worldPoint) const;
    Q_INVOKABLE QPointF viewCentre() const;

signals:
    void changed();
    /// The user changed the view (not a restore).
    void moved();
    void detailScaleChanged();
    void areaChanged();

private:
    void apply(const CanvasViewport &viewport);

    CanvasViewport m_viewport;
    QSizeF m_area;
    double m_detailScale = 1;
};
