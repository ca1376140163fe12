// Portable movable blocks: a handle is a small record that owns the bytes, so a resize can
// move them exactly as a movable block may move.
#include "platform/alloc_hooks.h"
#include "platform/memory.h"

#include <cstdlib>
#include <cstring>

namespace {
struct Block {
  size_t size;
  unsigned locks;
  unsigned char* bytes;
};
Block* asBlock(MemoryHandle h) { return static_cast<Block*>(h); }
}

MemoryHandle BlockAlloc(size_t bytes) {
  if (!CountAllocationAttempt()) return nullptr;
  Block* b = static_cast<Block*>(std::malloc(sizeof(Block)));
  if (!b) return nullptr;
  // One byte at least, so that a block of size 0 still has an address.
  b->bytes = static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
  if (!b->bytes) {
    std::free(b);
    return nullptr;
  }
  b->size = bytes;
  b->locks = 0;
  NoteBlockAllocated(bytes);
  return b;
}

MemoryHandle BlockResize(MemoryHandle handle, size_t bytes) {
  Block* b = asBlock(handle);
  if (!b || b->locks != 0) return nullptr;
  if (!CountAllocationAttempt()) return nullptr;
  // Always move, so that code holding a stale address shows up under the sanitizers.
  unsigned char* moved = static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
  if (!moved) return nullptr;
  std::memcpy(moved, b->bytes, bytes < b->size ? bytes : b->size);
  std::free(b->bytes);
  NoteBlockResized(b->size, bytes);
  b->bytes = moved;
  b->size = bytes;
  return b;
}

void* BlockLock(MemoryHandle handle) {
  Block* b = asBlock(handle);
  if (!b) return nullptr;
  ++b->locks;
  return b->bytes;
}

unsigned BlockUnlock(MemoryHandle handle) {
  Block* b = asBlock(handle);
  if (!b || b->locks == 0) return 0;
  return --b->locks;
}

unsigned BlockLockCount(MemoryHandle handle) {
  Block* b = asBlock(handle);
  return b ? b->locks : 0;
}

size_t BlockSize(MemoryHandle handle) {
  Block* b = asBlock(handle);
  return b ? b->size : 0;
}

void BlockFree(MemoryHandle handle) {
  Block* b = asBlock(handle);
  if (!b) return;
  NoteBlockFreed(b->size);
  std::free(b->bytes);
  std::free(b);
}
