#pragma once

// Gives the allocator's free pages back to the system. Decoding pictures and building views take
// memory in bursts; glibc keeps what was freed inside its heaps, so without this a board that was
// once zoomed through keeps its peak as resident memory.
namespace FreeMemory {

/// Sets the allocator up for the program's pattern of large short-lived blocks; call first thing
/// in main(), before any thread starts.
void configure();

/// Returns free heap pages to the system now; takes tens of milliseconds on a large heap.
void release();
/// The same on a worker thread, so the caller does not wait.
void releaseInBackground();

} // namespace FreeMemory
