#include "platform/alloc_hooks.h"
#include "platform/memory.h"

#include <atomic>

namespace {
std::atomic<long> liveBlocks{0};
std::atomic<long> allocations{0};
std::atomic<long> failAt{0};   // allocation number that fails, 0 for none
}

bool CountAllocationAttempt() {
  long n = ++allocations;
  long target = failAt.load();
  return target == 0 || n != target;
}

void NoteBlockAllocated() { ++liveBlocks; }
void NoteBlockFreed() { --liveBlocks; }

long LiveBlockCount() { return liveBlocks.load(); }
long AllocationCount() { return allocations.load(); }

void FailNthAllocation(long n) { failAt.store(n == 0 ? 0 : allocations.load() + n); }

void FreeGlobalBlock(MemoryHandle handle) {
  if (!handle) return;
  for (unsigned locks = BlockLockCount(handle); locks > 0; --locks) BlockUnlock(handle);
  BlockFree(handle);
}
