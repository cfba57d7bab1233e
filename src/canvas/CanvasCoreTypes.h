#pragma once

#include "CanvasDocument.h"
#include "CanvasStore.h"

#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

// The core types that QML names, registered here so that the core stays free of QML.

struct CanvasDocumentForeign {
    Q_GADGET
    QML_FOREIGN(CanvasDocument)
    QML_NAMED_ELEMENT(CanvasDocument)
};

struct CanvasStoreForeign {
    Q_GADGET
    QML_FOREIGN(CanvasStore)
    QML_NAMED_ELEMENT(CanvasStore)
    QML_SINGLETON

public:
    /// The store the shell made before loading QML, owned by C++.
    static CanvasStore *create(QQmlEngine *, QJSEngine *);
};
