// Freed heap memory: given back to the system, or kept for the buffers that come next. The C library
// keeps what a program frees inside its allocation arenas (one per thread that allocated, the pool's
// workers included) for later use: after a large document's buffers are freed, hundreds of megabytes
// stay resident until the arenas are trimmed. Trimming walks every arena; it costs a few milliseconds
// per gigabyte held.
#pragma once

namespace ostrel {

/// Returns the free pages of every allocation arena to the system (glibc's malloc_trim); does
/// nothing with another C library. Never fails. Best called off the main thread.
void releaseFreeHeapMemory() noexcept;

/// For a process that makes one drawing and ends: image-sized buffers are taken from the heap rather
/// than mapped afresh, and what is freed stays there, so each stage's buffers reuse the pages of
/// those freed before them. Fresh pages cost a fault each on first write, far more under a virtual
/// machine's shadowed page tables than the arithmetic done on them. Nothing is given back to the
/// system before the process ends. Does nothing with another C library.
void keepFreedHeapMemoryForReuse() noexcept;

}  // namespace ostrel
