#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace SceneBackend {

/// True when the item's window draws with the software renderer, which has no geometry nodes
/// or repeating textures; the canvas layers then paint with QPainter.
inline bool isSoftware(const QQuickItem *item) {
    const QQuickWindow *window = item->window();
    return window && window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

} // namespace SceneBackend
