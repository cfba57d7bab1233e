/*
 * Stores the new mode before signalling; setting the same mode again is silent.
 */
#include "CanvasTheme.h"

CanvasTheme::CanvasTheme(QObject *parent)
    : QObject(parent) {}

void CanvasTheme::setDark(bool dark) {
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit changed();
}
