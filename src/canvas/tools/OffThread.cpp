#include "OffThread.h"

#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace ImageTools {

QThreadPool *pixelPool() {
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(QThread::idealThreadCount());
        made->setExpiryTimeout(30000);
        return made;
    }();
    return pool;
}

void lowerThreadPriority() {
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
#ifdef Q_OS_LINUX
    // Linux threads share one scheduling class where Qt's priorities change nothing; a nice
    // value of 10 gives the thread about a tenth of the UI thread's weight.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

} // namespace ImageTools
