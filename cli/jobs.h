// Converting several files at a time, each on a thread of its own.
#pragma once
#include <cstddef>
#include <functional>

// Runs convert(i) for every i below count on at most `threads` threads (0: one per
// processor). Returns how many returned false; one failure does not stop the others.
size_t RunFileJobs(size_t count, unsigned threads, const std::function<bool(size_t)>& convert);
