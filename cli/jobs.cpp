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
  auto worker = [&] {
    for (size_t i; (i = next++) < count;)
      if (!convert(i)) ++failures;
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
