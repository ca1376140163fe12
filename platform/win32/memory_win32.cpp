// Movable blocks are real HGLOBALs, so a picture can go to the clipboard as it is and the
// lock count is the system's own.
#include "platform/alloc_hooks.h"
#include "platform/memory.h"

#include <windows.h>

#include <cstring>

namespace {
HGLOBAL asGlobal(MemoryHandle h) { return static_cast<HGLOBAL>(h); }

// A movable block of size 0 is a discarded one that cannot be locked; keep one byte instead.
SIZE_T allocationSize(size_t bytes) { return bytes ? bytes : 1; }
}

MemoryHandle BlockAlloc(size_t bytes) {
  if (!CountAllocationAttempt()) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, allocationSize(bytes));
  if (!h) return nullptr;
  NoteBlockAllocated(GlobalSize(h));
  return h;
}

MemoryHandle BlockResize(MemoryHandle handle, size_t bytes) {
  if (!handle || BlockLockCount(handle) != 0) return nullptr;
  if (!CountAllocationAttempt()) return nullptr;
  SIZE_T oldSize = GlobalSize(asGlobal(handle));
  HGLOBAL h = GlobalReAlloc(asGlobal(handle), allocationSize(bytes), GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (!h) return nullptr;
  // Not every system honours GMEM_ZEROINIT on a resize; clear the gained bytes here.
  SIZE_T newSize = GlobalSize(h);
  NoteBlockResized(oldSize, newSize);
  if (newSize > oldSize) {
    void* p = GlobalLock(h);
    if (p) {
      std::memset(static_cast<unsigned char*>(p) + oldSize, 0, newSize - oldSize);
      GlobalUnlock(h);
    }
  }
  return h;
}

void* BlockLock(MemoryHandle handle) { return handle ? GlobalLock(asGlobal(handle)) : nullptr; }

unsigned BlockUnlock(MemoryHandle handle) {
  if (BlockLockCount(handle) == 0) return 0;
  GlobalUnlock(asGlobal(handle));
  return BlockLockCount(handle);
}

unsigned BlockLockCount(MemoryHandle handle) {
  if (!handle) return 0;
  UINT flags = GlobalFlags(asGlobal(handle));
  return flags == GMEM_INVALID_HANDLE ? 0 : (flags & GMEM_LOCKCOUNT);
}

size_t BlockSize(MemoryHandle handle) { return handle ? GlobalSize(asGlobal(handle)) : 0; }

void BlockFree(MemoryHandle handle) {
  if (!handle) return;
  // GlobalFree returns the handle when it could not free it; the block is then still live.
  SIZE_T size = GlobalSize(asGlobal(handle));
  if (GlobalFree(asGlobal(handle)) == nullptr) NoteBlockFreed(size);
}
