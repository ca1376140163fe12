/*
 * Runs one conversion for each file on a limited number of workers, which draw from a shared
 * counter. Files are taken largest first when several workers run, so a long one is less likely to
 * be left alone at the end. Each worker passes its files a fixed share of the threads.
 */
#include "cli/jobs.h"

#include "cli/os.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>

// With 8 threads and 3 files, 8 / 3 is 2 with 2 left over, so workers 0 and 1 get 3 and worker 2
// gets 2.
unsigned ThreadShare(unsigned threads, size_t files, unsigned worker) {
  unsigned workers = files < threads ? static_cast<unsigned>(files) : threads;
  if (workers == 0) return threads;
  return threads / workers + (worker < threads % workers ? 1 : 0);
}

std::vector<size_t> CostliestFirst(size_t count, const std::vector<uint64_t>& costs) {
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  // Costs that do not match the count are ignored; equal costs keep their input order.
  if (costs.size() == count)
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return costs[a] > costs[b]; });
  return order;
}

std::vector<uint64_t> FileSizes(const std::vector<std::string>& paths) {
  std::vector<uint64_t> sizes;
  sizes.reserve(paths.size());
  for (const std::string& path : paths) {
    unsigned long long size = 0;
    // An unknown size becomes 0, keeping sizes and paths in step.
    sizes.push_back(GetFileSize(path, &size) ? size : 0);
  }
  return sizes;
}

size_t RunFileJobs(size_t count, unsigned threads, const std::function<bool(size_t, unsigned)>& convert,
                   const std::vector<uint64_t>& costs) {
  if (threads == 0) threads = std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  unsigned workers = threads > count ? static_cast<unsigned>(count) : threads;
  std::vector<size_t> order = CostliestFirst(count, workers > 1 ? costs : std::vector<uint64_t>{});
  std::atomic<size_t> next{0};
  std::atomic<size_t> failures{0};
  // Every file gets a thread of its own, so nothing thread_local of one run reaches the next;
  // the workers only keep `workers` of them going at once.
  auto worker = [&](unsigned w) {
    unsigned share = ThreadShare(threads, count, w);
    for (size_t k; (k = next++) < count;) {
      bool ok = false;
      size_t i = order[k];
      // The join makes `ok` ready to read.
      std::thread([&] { ok = convert(i, share); }).join();
      if (!ok) ++failures;
    }
  };
  if (workers <= 1) {
    worker(0);
    return failures;
  }
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) pool.emplace_back(worker, w);
  for (std::thread& t : pool) t.join();
  return failures;
}
