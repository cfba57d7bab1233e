#pragma once

#include "Result.h"

#include <functional>

// Runs work on a new thread with exactly the given stack size and waits for it to end.
// Fails with "unable to create thread with <N>MiB stack" when the thread cannot start.
Result<void> runOnThreadWithStack(unsigned stackSize, std::function<void()> work);
