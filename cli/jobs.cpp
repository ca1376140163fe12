#include "cli/jobs.h"

#include <atomic>
#include <thread>
#include <vector>

size_t RunFileJobs(size_t count, unsigned threads, const std::function<bool(size_t)>& convert) {
  if (threads == 0) threads = std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  if (threads > count) threads = static_cast<unsigned>(count);
  std::atomic<size_t> next{0};
  std::atomic<size_t> failures{0};
  // Every file gets a thread of its own, so nothing thread_local of one run reaches the next;
  // the workers only keep `threads` of them going at once.
  auto worker = [&] {
    for (size_t i; (i = next++) < count;) {
      bool ok = false;
      std::thread([&] { ok = convert(i); }).join();
      if (!ok) ++failures;
    }
  };
  if (threads <= 1) {
    worker();
    return failures;
  }
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
  return failures;
}
