/*
 * Reads and writes whole files on the thread pool and answers through callbacks. writeFile() and
 * readFile() first ask the gate on the caller's thread; a refusal goes to deliverLater(),
 * otherwise runOffThread() runs the matching static worker. Either way the callback comes from the
 * event loop after the call has returned, and it is dropped if context is destroyed first.
 */
#include "FileService.h"

#include <QFile>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Runs work on the thread pool and hands its result to done on context's thread.
template <typename T>
void runOffThread(std::function<Result<T>()> work, QObject *context,
                  std::function<void(Result<T>)> done) {
    // The watcher is a child of context, so this must be called on context's thread. Destroying
    // context drops the answer but does not stop work that has already started.
    auto *watcher = new QFutureWatcher<Result<T>>(context);
    // Connected before setFuture(), so that work which finishes at once is not missed.
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done)] {
                         done(watcher->result());
                         // Deletion is deferred because the watcher is still emitting its signal
                         // here.
                         watcher->deleteLater();
                     });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

template <typename T>
void deliverLater(Result<T> result, QObject *context, std::function<void(Result<T>)> done) {
    QTimer::singleShot(0, context,
                       [result = std::move(result), done = std::move(done)] { done(result); });
}
} // namespace

FileService::FileService(PathGate gate, QObject *parent)
    : QObject(parent)
    , m_gate(std::move(gate)) {}

Result<void> FileService::passGate(const QString &path) const {
    // Without a gate every path passes.
    return m_gate ? m_gate(path) : Result<void>::success();
}

void FileService::writeFile(const QString &path, const QByteArray &bytes, QObject *context,
                            std::function<void(Result<void>)> done) {
    if (Result<void> allowed = passGate(path); !allowed.ok())
        return deliverLater(std::move(allowed), context, std::move(done));
    // The job holds its own copies of path and bytes, since the caller's references may be gone by
    // the time it runs.
    runOffThread<void>([path, bytes] { return writeWholeFile(path, bytes); }, context,
                       std::move(done));
}

void FileService::readFile(const QString &path, QObject *context,
                           std::function<void(Result<QByteArray>)> done) {
    if (Result<void> allowed = passGate(path); !allowed.ok())
        return deliverLater(Result<QByteArray>::failureOf(allowed), context, std::move(done));
    runOffThread<QByteArray>([path] { return readWholeFile(path); }, context, std::move(done));
}

Result<void> FileService::writeWholeFile(const QString &path, const QByteArray &bytes) {
    // The bytes go to a temporary file that replaces the target only in commit(), so until then
    // the old content stays whole.
    QSaveFile file(path);
    const auto failure = [&] {
        return Result<void>::failure(
            QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        return failure();
    // A short write counts as a failure too, and cancelling keeps the partial content from
    // reaching the target.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return failure();
    }
    if (!file.commit())
        return failure();
    return Result<void>::success();
}

Result<QByteArray> FileService::readWholeFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(
            QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll() has no error result: an empty or short array could also be a valid file, so only
    // error() tells a failed read apart.
    if (file.error() != QFileDevice::NoError)
        return Result<QByteArray>::failure(
            QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()));
    return Result<QByteArray>::success(std::move(bytes));
}
