#pragma once

#include <QObject>
#include <QtQmlIntegration>

class QQuickWindow;

// Drops what a window's scene graph keeps from its busiest frames. Qt Quick's batch renderer
// recycles its batches for its whole life, each with the largest vertex buffer it ever held, and
// only deleting the renderer frees them: tens of megabytes after a zoom through a large board.
class SceneGraphCaches : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// Releases the window's cached pipelines and staging buffers at once and, at the start of
    /// its next frame, replaces its renderer by a fresh one on the same scene. Draws that frame.
    Q_INVOKABLE static void release(QQuickWindow *window);
};
