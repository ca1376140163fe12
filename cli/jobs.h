// Converting several files at a time, each on a thread of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs convert(i, share) for every i below count with `threads` threads in all (0: one per
// processor): files first, at most one file a thread, and when there are fewer files than
// threads, each file gets a share of more than one thread for its own work. Returns how many
// returned false; one failure does not stop the others.
//
// `costs` (empty, or one per file) guess each file's work. With more than one thread the
// costliest start first, so that the batch does not end on one large file while the other
// threads stand idle; on one thread the files go in order.
size_t RunFileJobs(size_t count, unsigned threads, const std::function<bool(size_t index, unsigned share)>& convert,
                   const std::vector<uint64_t>& costs = {});

// The threads a file gets when `threads` go to `files` at once.
unsigned ThreadShare(unsigned threads, size_t files, unsigned worker);

// The order in which the workers take the files: costliest first, ties and unknown costs in
// the given order.
std::vector<size_t> CostliestFirst(size_t count, const std::vector<uint64_t>& costs);

// Each file's size in bytes as the guess of its work (0 where it cannot be read).
std::vector<uint64_t> FileSizes(const std::vector<std::string>& paths);
