/*
 * Prints timed start steps to standard output when the environment variable is exactly "1";
 * otherwise mark() returns before it reads the clock.
 */
#include "StartTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace StartTrace {

bool enabled() {
    // Read once: the first step comes before Qt exists.
    static const bool on = [] {
        const char *value = std::getenv("YUNQUE_TRACE_START");
        return value && std::strcmp(value, "1") == 0;
    }();
    return on;
}

void mark(const char *step) {
    if (!enabled())
        return;
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    std::printf("start-step %lld %s\n", static_cast<long long>(now.count()), step);
    // Flushed per step, because output to a pipe is buffered and a crash would lose it.
    std::fflush(stdout);
}

} // namespace StartTrace
