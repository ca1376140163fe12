/* Memory blocks as the library's callers hold them, for C and C++: a picture, a comment or a
 * file image comes back in one. Installed as <zag5/platform/blocks.h>; platform/memory.h
 * declares the rest of the layer. */
#ifndef ZAG5_BLOCKS_H
#define ZAG5_BLOCKS_H

#include <stddef.h>

#include "library_api.h"

/* A movable, zero-filled memory block (on Win32 a real HGLOBAL). */
typedef void* MemoryHandle;

/* Lock to reach the bytes (every lock needs an unlock); the lock returns null for a null
 * handle, the unlock the lock count that remains. */
ZAG5_API void* BlockLock(MemoryHandle handle);
ZAG5_API unsigned BlockUnlock(MemoryHandle handle);
ZAG5_API size_t BlockSize(MemoryHandle handle);
/* Undoes every outstanding lock and frees the block; a null handle is ignored. */
ZAG5_API void FreeGlobalBlock(MemoryHandle handle);

#endif
