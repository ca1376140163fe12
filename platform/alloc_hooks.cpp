/*
 * Keeps process-wide atomic counters of memory blocks and can make a chosen allocation fail. An
 * allocator asks CountAllocationAttempt first and then reports each block's size as it is taken,
 * resized and freed; the peak follows from those reports. Sizes given on resizing and freeing must
 * match those reported earlier, or the totals drift.
 */
#include "platform/alloc_hooks.h"
#include "platform/memory.h"

#include <atomic>

namespace {
std::atomic<long> liveBlocks{0};
std::atomic<long> allocations{0};
std::atomic<long> failAt{0};   // allocation number that fails, 0 for none
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

void raisePeak(size_t live) {
  size_t peak = peakBytes.load();
  // A failed exchange reloads `peak`, so the loop ends once this value is stored or another thread
  // has stored one at least as high.
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
  }
}
}

bool CountAllocationAttempt() {
  long n = ++allocations;
  long target = failAt.load();
  return target == 0 || n != target;
}

void NoteBlockAllocated(size_t bytes) {
  ++liveBlocks;
  raisePeak(liveBytes += bytes);
}

void NoteBlockResized(size_t from, size_t to) {
  // The old size comes off first, so growing from 100 to 150 bytes raises the total by 50 and the
  // peak never counts both sizes.
  liveBytes -= from;
  raisePeak(liveBytes += to);
}

void NoteBlockFreed(size_t bytes) {
  --liveBlocks;
  liveBytes -= bytes;
}

size_t LiveBlockBytes() { return liveBytes.load(); }
size_t PeakBlockBytes() { return peakBytes.load(); }
void ResetPeakBlockBytes() { peakBytes.store(liveBytes.load()); }

long LiveBlockCount() { return liveBlocks.load(); }
long AllocationCount() { return allocations.load(); }

// The target is an absolute number: after 10 attempts, n = 3 makes attempt 13 fail, and later ones
// succeed again.
void FailNthAllocation(long n) { failAt.store(n == 0 ? 0 : allocations.load() + n); }

void FreeGlobalBlock(MemoryHandle handle) {
  if (!handle) return;
  for (unsigned locks = BlockLockCount(handle); locks > 0; --locks) BlockUnlock(handle);
  BlockFree(handle);
}
