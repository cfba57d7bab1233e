#include "SceneGraphCaches.h"

#include "FreeMemory.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQuick/private/qquickwindow_p.h>
#include <QtQuick/private/qsgcontext_p.h>
#include <QtQuick/private/qsgrenderer_p.h>
#include <memory>

namespace {

// Runs on the render thread at the start of a sync, before the items' nodes are updated. The
// nodes keep their matrices, opacities and clips themselves; the fresh renderer builds its view
// of the tree from them, as the first renderer of a window does.
void renewRenderer(QQuickWindow *window) {
    QQuickWindowPrivate *d = QQuickWindowPrivate::get(window);
    QSGRenderer *old = d->renderer;
    if (!old || !d->context)
        return;
    QSGRootNode *root = old->rootNode();
    const QSGRendererInterface::RenderMode mode =
        d->graphicsConfig.isDepthBufferEnabledFor2D()
            ? QSGRendererInterface::RenderMode2D
            : QSGRendererInterface::RenderMode2DNoDepthBuffer;
    QSGRenderer *fresh = d->context->createRenderer(mode);
    if (!fresh)
        return;
    delete old; // detaches itself from the root node
    d->renderer = fresh;
    fresh->setRootNode(root);
}

// The old renderer's buffers are deleted when the frame after the one that replaced it begins.
void freeAfterNextFrame(QQuickWindow *window) {
    auto swapped = std::make_shared<QMetaObject::Connection>();
    auto frames = std::make_shared<int>(0);
    *swapped = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window, swapped, frames] {
            if (++*frames == 1) {
                window->update();
                return;
            }
            QObject::disconnect(*swapped);
            FreeMemory::releaseInBackground();
        },
        Qt::DirectConnection);
}

} // namespace

void SceneGraphCaches::release(QQuickWindow *window) {
    if (!window)
        return;
    window->releaseResources();
    // The software renderer keeps no pooled buffers.
    const QSGRendererInterface *api = window->rendererInterface();
    if (api && QSGRendererInterface::isApiRhiBased(api->graphicsApi())) {
        auto sync = std::make_shared<QMetaObject::Connection>();
        *sync = QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window,
            [window, sync] {
                QObject::disconnect(*sync);
                renewRenderer(window);
                freeAfterNextFrame(window);
            },
            Qt::DirectConnection);
    }
    window->update();
}
