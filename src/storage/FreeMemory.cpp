#include "FreeMemory.h"

#include <QThreadPool>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace FreeMemory {

void configure() {
#ifdef __GLIBC__
    // glibc raises its threshold for serving a block from its own mapping each time such a block
    // is freed, up to 32 MB. After the first decoded picture or vertex buffer goes, the next ones
    // land in the heaps, where a freed one stays resident until everything above it is freed
    // too. A fixed threshold (glibc's starting value) keeps them mapped and returned at free.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void release() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void releaseInBackground() {
    QThreadPool::globalInstance()->start(&release);
}

} // namespace FreeMemory
