#include "cli/jobs.h"

#include <atomic>
#include <thread>
#include <vector>

unsigned ThreadShare(unsigned threads, size_t files, unsigned worker) {
  unsigned workers = files < threads ? static_cast<unsigned>(files) : threads;
  if (workers == 0) return threads;
  return threads / workers + (worker < threads % workers ? 1 : 0);
}

size_t RunFileJobs(size_t count, unsigned threads, const std::function<bool(size_t, unsigned)>& convert) {
  if (threads == 0) threads = std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  unsigned workers = threads > count ? static_cast<unsigned>(count) : threads;
  std::atomic<size_t> next{0};
  std::atomic<size_t> failures{0};
  // Every file gets a thread of its own, so nothing thread_local of one run reaches the next;
  // the workers only keep `workers` of them going at once.
  auto worker = [&](unsigned w) {
    unsigned share = ThreadShare(threads, count, w);
    for (size_t i; (i = next++) < count;) {
      bool ok = false;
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
