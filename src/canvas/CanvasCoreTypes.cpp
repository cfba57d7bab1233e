/*
 * Hands QML the already existing store, kept under C++ ownership so the engine never deletes it.
 */
#include "CanvasCoreTypes.h"

#include <QJSEngine>

CanvasStore *CanvasStoreForeign::create(QQmlEngine *, QJSEngine *) {
    CanvasStore *store = CanvasStore::instance();
    Q_ASSERT_X(store, "CanvasStore", "created by the shell before QML loads");
    QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
}
