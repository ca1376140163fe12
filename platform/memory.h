// Movable, zero-filled memory blocks with lock counts. On Win32 a handle is a real HGLOBAL,
// so a picture can be handed to the clipboard as it is.
#pragma once
#include <cstddef>
#include <cstdint>

using MemoryHandle = void*;

// C linkage: the public header declares the caller's share of these as well.
extern "C" {
// A new zero-filled movable block, or null.
MemoryHandle BlockAlloc(size_t bytes);
// Resizes an unlocked block; bytes gained are zero-filled. Returns the (possibly new) handle,
// or null on failure, in which case the old handle stays valid and unchanged.
MemoryHandle BlockResize(MemoryHandle handle, size_t bytes);
// Locks the block and returns its address (null for a null handle); every lock needs an unlock.
void* BlockLock(MemoryHandle handle);
// Undoes one lock; returns the lock count that remains.
unsigned BlockUnlock(MemoryHandle handle);
unsigned BlockLockCount(MemoryHandle handle);
size_t BlockSize(MemoryHandle handle);
// Frees the block as it is (the caller has undone its locks).
void BlockFree(MemoryHandle handle);
// Undoes every outstanding lock and frees the block; a null handle is ignored.
void FreeGlobalBlock(MemoryHandle handle);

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
