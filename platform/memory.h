// Movable, zero-filled memory blocks with lock counts. On Win32 a handle is a real HGLOBAL,
// so a picture can be handed to the clipboard as it is.
#pragma once
// MemoryHandle, BlockLock, BlockUnlock, BlockSize and FreeGlobalBlock: the callers' share.
#include "platform/blocks.h"

#include <cstddef>
#include <cstdint>

// C linkage, so that ZAG5.DLL exports them under their plain names.
extern "C" {
// A new zero-filled movable block, or null.
MemoryHandle BlockAlloc(size_t bytes);
// Resizes an unlocked block; bytes gained are zero-filled. Returns the (possibly new) handle,
// or null on failure, in which case the old handle stays valid and unchanged.
MemoryHandle BlockResize(MemoryHandle handle, size_t bytes);
unsigned BlockLockCount(MemoryHandle handle);
// Frees the block as it is (the caller has undone its locks).
void BlockFree(MemoryHandle handle);

// Test hooks: blocks taken and not yet freed through this layer, allocations made so far,
// and making the Nth allocation from now fail (0 turns it off).
long LiveBlockCount();
long AllocationCount();
void FailNthAllocation(long n);
// Bytes held in live blocks, and the most held at once since the last reset (for benchmarks).
size_t LiveBlockBytes();
size_t PeakBlockBytes();
void ResetPeakBlockBytes();
}
