/*
 * Trims the glibc heap, directly or from Qt's global thread pool; elsewhere releasing does
 * nothing.
 */
#include "FreeMemory.h"

#include <QThreadPool>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace FreeMemory {

void release() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void releaseInBackground() {
    QThreadPool::globalInstance()->start(&release);
}

} // namespace FreeMemory
