#include "StackThread.h"

#include <QThread>
#include <memory>

Result<void> runOnThreadWithStack(unsigned stackSize, std::function<void()> work) {
    std::unique_ptr<QThread> thread(QThread::create(std::move(work)));
    thread->setStackSize(stackSize);
    thread->start();
    // QThread reports a failed creation only by never running: neither running nor finished.
    if (!thread->isRunning() && !thread->isFinished())
        return Result<void>::failure(QStringLiteral("unable to create thread with %1MiB stack")
                                         .arg(stackSize / (1024 * 1024)));
    thread->wait();
    return Result<void>::success();
}
