// The transposition table's memory, apart from what the table keeps in it: a zeroed block from
// the system (with huge pages where the kernel gives them), its release, the background
// threads that fault its pages in, and work spread over a few threads.
#pragma once

#include <cstddef>
#include <functional>

// A zeroed, 64-byte aligned block of bytes, or nullptr.
void* allocate_zeroed(size_t bytes);
// Gives a block of allocate_zeroed back, once the faulting has stopped.
void release_zeroed(void* block, size_t bytes);

// Starts background threads that fault in the first table_bytes of block and then the rest of
// its all_bytes. They only ask the kernel to populate the mapping and never write it, so a
// search that starts meanwhile sees the same zeroed block, only faster once the pages are in.
void start_faulting(void* block, size_t table_bytes, size_t all_bytes);
// Faults in the whole block on the calling thread, before it returns: for a small table at a new
// game, which takes milliseconds, so that the game's first search finds every page in place
// instead of competing with the background threads for them.
void fault_in_now(void* block, size_t bytes);
// Joins the faulting threads; with abandon they leave after their current chunk.
void finish_faulting(bool abandon);

// Threads for work spread over a block of bytes (faulting its pages in, a clear): one per
// 128 MB, at least one and at most eight, and never more than the machine has.
unsigned worker_count(size_t bytes);
// Runs work(i) for i in 0..n-1, on n - 1 threads and the caller; the threads the system
// refuses leave their share to the caller.
void run_spread(unsigned n, const std::function<void(unsigned)>& work);
