/*
 * Keeps the view transform and the area size, and signals only real changes. Both restore() and
 * moveTo() sanitise their input and end in apply(), which stores it and updates the detail scale;
 * moveTo() adds moved() afterwards. The coordinate conversions work on the stored values.
 */
#include "EditorViewport.h"

#include "ViewportMath.h"

#include <cmath>

EditorViewport::EditorViewport(QObject *parent)
    : QObject(parent)
    , m_area(ViewportMath::DefaultArea) {}

int EditorViewport::zoomPercent() const {
    return int(std::lround(m_viewport.k * 100));
}

void EditorViewport::restore(const CanvasViewport &viewport) {
    apply(ViewportMath::sanitize(viewport));
}

void EditorViewport::moveTo(const CanvasViewport &viewport) {
    const CanvasViewport next = ViewportMath::sanitize(viewport);
    // Compared after sanitising, so a zoom past the limit that is clamped back to the current view
    // emits nothing.
    if (next == m_viewport)
        return;
    apply(next);
    emit moved();
}

void EditorViewport::apply(const CanvasViewport &viewport) {
    if (viewport == m_viewport)
        return;
    m_viewport = viewport;
    // For k = 0.3, log2 is about -1.74, rounded up to -1, which gives 0.5; k = 5 would give 8 and
    // is held at 4.
    const double detail = std::clamp(std::exp2(std::ceil(std::log2(m_viewport.k))), 0.25, 4.0);
    emit changed();
    if (detail != m_detailScale) {
        m_detailScale = detail;
        emit detailScaleChanged();
    }
}

void EditorViewport::setArea(double width, double height) {
    const QSizeF area(width, height);
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
    if (!(width > 0) || !(height > 0) || area == m_area)
        return;
    m_area = area;
    emit areaChanged();
}

QPointF EditorViewport::screenToWorld(QPointF areaPoint) const {
    return ViewportMath::screenToWorld(m_viewport, areaPoint);
}

QPointF EditorViewport::worldToScreen(QPointF worldPoint) const {
    return ViewportMath::worldToScreen(m_viewport, worldPoint);
}

QPointF EditorViewport::viewCentre() const {
    return ViewportMath::viewCentre(m_viewport, m_area);
}
