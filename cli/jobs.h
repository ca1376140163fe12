// Converting several files at a time, each on a thread of its own.
#pragma once
#include <cstddef>
#include <functional>

// Runs convert(i, share) for every i below count with `threads` threads in all (0: one per
// processor): files first, at most one file a thread, and when there are fewer files than
// threads, each file gets a share of more than one thread for its own work. Returns how many
// returned false; one failure does not stop the others.
size_t RunFileJobs(size_t count, unsigned threads, const std::function<bool(size_t index, unsigned share)>& convert);

// The threads a file gets when `threads` go to `files` at once.
unsigned ThreadShare(unsigned threads, size_t files, unsigned worker);
