#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>

namespace ImageTools {

/// The threads that decode, cut, scale and encode pictures. They run below the UI thread's
/// priority, so a busy machine takes time from the pixel work before it takes it from the UI.
QThreadPool *pixelPool();
/// Lowers the calling pool thread's priority (once per thread).
void lowerThreadPriority();

// Runs `work` on the pixel pool and hands its result to `done` on `context`'s thread; nothing
// is delivered once `context` is gone.
template <typename T>
void offThread(QObject *context, std::function<T()> work, std::function<void(T)> done) {
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done)] {
                         done(watcher->result());
                         watcher->deleteLater();
                     });
    watcher->setFuture(QtConcurrent::run(pixelPool(), [work = std::move(work)] {
        lowerThreadPriority();
        return work();
    }));
}

} // namespace ImageTools
