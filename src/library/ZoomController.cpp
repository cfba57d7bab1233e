/*
 * Holds one zoom factor that buttons, wheel and pinch all change by multiplying, through setZoom,
 * which clamps it and signals only real changes.
 */
#include "ZoomController.h"

#include <algorithm>
#include <cmath>

ZoomController::ZoomController(QObject *parent)
    : QObject(parent) {}

QString ZoomController::zoomText() const {
    return QStringLiteral("%1%").arg(std::lround(m_zoom * 100));
}

void ZoomController::setZoom(double zoom) {
    const double clamped = std::clamp(zoom, MinZoom, MaxZoom);
    if (qFuzzyCompare(clamped, m_zoom))
        return;
    m_zoom = clamped;
    emit zoomChanged();
}

void ZoomController::zoomIn() {
    setZoom(m_zoom * Step);
}

void ZoomController::zoomOut() {
    setZoom(m_zoom / Step);
}

void ZoomController::reset() {
    setZoom(MinZoom);
}

void ZoomController::wheel(int angleDelta) {
    // Partial notches scale evenly: 60 gives about 1.118, and -120 divides by 1.25.
    setZoom(m_zoom * std::pow(Step, angleDelta / 120.0));
}

void ZoomController::scaleBy(double factor) {
    // Clamping would let NaN through, so it is stopped here.
    if (std::isfinite(factor) && factor > 0)
        setZoom(m_zoom * factor);
}
