#pragma once

// The steps of the start, printed when the environment asks for them (YUNQUE_TRACE_START=1):
// one line "start-step <microseconds> <step>" on standard output per step, the time read from
// the monotonic clock that every process of the machine shares, so that whoever started the
// program can set each step against the moment it started the process.
namespace StartTrace {

bool enabled();
void mark(const char *step);

} // namespace StartTrace
