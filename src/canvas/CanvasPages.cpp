/*
 * Registers the paths of the canvas list and the canvas editor with the router, each with a name
 * and its QML page.
 */
#include "CanvasPages.h"

#include "Router.h"

void CanvasPages::registerRoutes() {
    Router::registerPage(QStringLiteral("/canvas"), QStringLiteral("canvas"),
                         QUrl(QStringLiteral("qrc:/Yunque/Canvas/CanvasListPage.qml")));
    Router::registerPage(QStringLiteral("/canvas/edit"), QStringLiteral("canvasEdit"),
                         QUrl(QStringLiteral("qrc:/Yunque/Canvas/CanvasEditorPage.qml")),
                         QStringLiteral("画布编辑"));
}
