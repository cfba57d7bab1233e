#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>

namespace ImageTools {

// Runs `work` on the thread pool and hands its result to `done` on `context`'s thread; nothing
// is delivered once `context` is gone.
template <typename T>
void offThread(QObject *context, std::function<T()> work, std::function<void(T)> done) {
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done)] {
                         done(watcher->result());
                         watcher->deleteLater();
                     });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

} // namespace ImageTools
