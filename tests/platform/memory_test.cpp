/*
 * Checks the memory block calls through their handles: allocating, nested locking, resizing and
 * freeing, with failures injected by FailNthAllocation. A block's bytes are reached by locking it,
 * and the resizes that succeed here are made with no lock held. The fixture's liveBefore is the
 * baseline for the live block counts, so a test can tell a freed block from a leaked one.
 */
#include "platform/memory.h"
#include "tests/support/block_count_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// Checks the half-open range from `from` up to but not including `to`; an empty range passes.
bool allBytesAre(const void* p, size_t from, size_t to, unsigned char value) {
  const unsigned char* bytes = static_cast<const unsigned char*>(p);
  for (size_t i = from; i < to; ++i)
    if (bytes[i] != value) return false;
  return true;
}

using MemoryTest = BlockCountTest;
}

TEST_F(MemoryTest, NewBlocksHaveTheirSizeAndAreZeroFilled) {
  for (size_t bytes : {size_t{1}, size_t{40}, size_t{4093}, size_t{1} << 20}) {
    SCOPED_TRACE(bytes);
    MemoryHandle h = BlockAlloc(bytes);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LiveBlockCount(), liveBefore + 1);
    EXPECT_EQ(BlockSize(h), bytes);
    void* p = BlockLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allBytesAre(p, 0, bytes, 0));
    // Dirties the full size before freeing, so a later block given the same memory passes the zero
    // check only if it was cleared.
    std::memset(p, 0x5A, bytes);
    BlockUnlock(h);
    BlockFree(h);
  }
}

TEST_F(MemoryTest, LocksNestAndUnlockNeverGoesBelowZero) {
  MemoryHandle h = BlockAlloc(64);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(BlockLockCount(h), 0u);
  void* first = BlockLock(h);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(BlockLock(h), first);
  EXPECT_EQ(BlockLock(h), first);
  EXPECT_EQ(BlockLockCount(h), 3u);
  EXPECT_EQ(BlockUnlock(h), 2u);
  EXPECT_EQ(BlockUnlock(h), 1u);
  EXPECT_EQ(BlockUnlock(h), 0u);
  // A fourth unlock against three locks: the count stays at 0 instead of wrapping round.
  EXPECT_EQ(BlockUnlock(h), 0u);
  EXPECT_EQ(BlockLockCount(h), 0u);
  // The block is still usable after the extra unlock.
  ASSERT_NE(BlockLock(h), nullptr);
  EXPECT_EQ(BlockLockCount(h), 1u);
  BlockUnlock(h);
  BlockFree(h);
}

TEST_F(MemoryTest, FreeGlobalBlockFreesALockedBlock) {
  MemoryHandle h = BlockAlloc(128);
  ASSERT_NE(h, nullptr);
  BlockLock(h);
  BlockLock(h);
  FreeGlobalBlock(h);
  EXPECT_EQ(LiveBlockCount(), liveBefore);
  FreeGlobalBlock(nullptr);
  EXPECT_EQ(LiveBlockCount(), liveBefore);
}

TEST_F(MemoryTest, NullHandlesAreHarmless) {
  EXPECT_EQ(BlockLock(nullptr), nullptr);
  EXPECT_EQ(BlockUnlock(nullptr), 0u);
  EXPECT_EQ(BlockLockCount(nullptr), 0u);
  EXPECT_EQ(BlockSize(nullptr), 0u);
  EXPECT_EQ(BlockResize(nullptr, 16), nullptr);
  BlockFree(nullptr);
  EXPECT_EQ(LiveBlockCount(), liveBefore);
}

TEST_F(MemoryTest, ResizeKeepsTheBytesAndZeroFillsWhatItGains) {
  MemoryHandle h = BlockAlloc(4096);
  ASSERT_NE(h, nullptr);
  std::memset(BlockLock(h), 0xAB, 4096);
  BlockUnlock(h);

  // Shrinking and growing again must not bring the old bytes back past the shrunk end.
  h = BlockResize(h, 16);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(BlockSize(h), 16u);
  h = BlockResize(h, 8192);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(BlockSize(h), 8192u);
  void* p = BlockLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(allBytesAre(p, 0, 16, 0xAB));
  // Bytes 16 to 4095 held 0xAB before the shrink, so growth has to clear from the shrunk size, not
  // from the old 4096.
  EXPECT_TRUE(allBytesAre(p, 16, 8192, 0));
  BlockUnlock(h);
  EXPECT_EQ(LiveBlockCount(), liveBefore + 1);
  BlockFree(h);
}

TEST_F(MemoryTest, ResizeOfALockedBlockIsRefused) {
  MemoryHandle h = BlockAlloc(32);
  ASSERT_NE(h, nullptr);
  unsigned char* p = static_cast<unsigned char*>(BlockLock(h));
  p[31] = 7;
  // Refusal returns null and keeps the old block, so the result must not overwrite h.
  EXPECT_EQ(BlockResize(h, 64), nullptr);
  EXPECT_EQ(BlockSize(h), 32u);
  EXPECT_EQ(BlockLockCount(h), 1u);
  EXPECT_EQ(p[31], 7);
  FreeGlobalBlock(h);
}

TEST_F(MemoryTest, FailedResizeLeavesTheOldHandleValid) {
  MemoryHandle h = BlockAlloc(100);
  ASSERT_NE(h, nullptr);
  std::memset(BlockLock(h), 0x33, 100);
  BlockUnlock(h);

  // Armed after BlockAlloc, so that the allocation inside BlockResize is the first one counted.
  FailNthAllocation(1);
  EXPECT_EQ(BlockResize(h, 1000), nullptr);
  EXPECT_EQ(BlockSize(h), 100u);
  void* p = BlockLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(allBytesAre(p, 0, 100, 0x33));
  BlockUnlock(h);

  // The injected failure is used up; the next resize works on the same handle.
  h = BlockResize(h, 1000);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(BlockSize(h), 1000u);
  BlockFree(h);
}

TEST_F(MemoryTest, FailNthAllocationFailsExactlyThatOne) {
  long before = AllocationCount();
  FailNthAllocation(3);
  std::vector<MemoryHandle> taken;
  for (int i = 0; i < 5; ++i) taken.push_back(BlockAlloc(8));
  EXPECT_NE(taken[0], nullptr);
  EXPECT_NE(taken[1], nullptr);
  EXPECT_EQ(taken[2], nullptr);
  EXPECT_NE(taken[3], nullptr);
  EXPECT_NE(taken[4], nullptr);
  // The failed attempt is counted too: five attempts, but only four live blocks.
  EXPECT_EQ(AllocationCount(), before + 5);
  EXPECT_EQ(LiveBlockCount(), liveBefore + 4);
  // taken[2] is null here, which FreeGlobalBlock accepts.
  for (MemoryHandle h : taken) FreeGlobalBlock(h);
}

TEST_F(MemoryTest, FailNthAllocationZeroTurnsItOff) {
  FailNthAllocation(1);
  // Cancels the pending failure before an allocation can use it up.
  FailNthAllocation(0);
  MemoryHandle h = BlockAlloc(8);
  EXPECT_NE(h, nullptr);
  FreeGlobalBlock(h);
}
