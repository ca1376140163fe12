// Making and releasing the context of one run.
#include "codec/run.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {
// The context and the file name share one block, whose handle sits in front of them.
struct ContextBlock {
  // Kept inside the block, so freeContext can release everything from the context pointer alone.
  MemoryHandle handle;
  CodecContext context;
};

CodecContext* makeContext(uint8_t mode, const char* fileName, uint16_t flags, ProgressCallback progress) {
  // The NUL is counted too: a name of 8 bytes takes 9 behind the struct.
  size_t nameBytes = std::strlen(fileName) + 1;
  MemoryHandle handle = BlockAlloc(sizeof(ContextBlock) + nameBytes);
  if (!handle) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(BlockLock(handle));
  ContextBlock* holder = new (block) ContextBlock{handle, CodecContext{}};
  CodecContext* ctx = &holder->context;
  ctx->mode = mode;
  ctx->fileName = reinterpret_cast<char*>(block + sizeof(ContextBlock));
  std::memcpy(ctx->fileName, fileName, nameBytes);
  ctx->flags = flags;
  ctx->progress = progress;
  return ctx;
}

void freeContext(CodecContext* ctx) {
  // Steps back from the member to the start of its ContextBlock, so only a pointer that came from
  // makeContext may be passed.
  ContextBlock* holder = reinterpret_cast<ContextBlock*>(reinterpret_cast<uint8_t*>(ctx) - offsetof(ContextBlock, context));
  FreeGlobalBlock(holder->handle);
}

// The library's own copies of the SaveInfo and its comment text.
bool copySaveInfo(CodecContext* ctx, const SaveInfo* callers) {
  ctx->infoHandle = BlockAlloc(sizeof(SaveInfo));
  if (!ctx->infoHandle) return false;
  SaveInfo* copy = static_cast<SaveInfo*>(BlockLock(ctx->infoHandle));
  *copy = *callers;
  // The struct copy brought the caller's pointer along. Cleared here, it stays null for a null or
  // empty comment, which SaveFileHeader writes as length 0.
  copy->comment = nullptr;
  ctx->info.save = copy;
  if (callers->comment && callers->comment[0]) {
    size_t bytes = std::strlen(callers->comment) + 1;
    ctx->commentHandle = BlockAlloc(bytes);
    // The info block stays in the context; CreateSaveContext frees it on false.
    if (!ctx->commentHandle) return false;
    copy->comment = static_cast<char*>(BlockLock(ctx->commentHandle));
    std::memcpy(copy->comment, callers->comment, bytes);
  }
  return true;
}
}

CodecContext* CreateLoadContext(const char* fileName, LoadInfo* info, uint16_t flags, ProgressCallback progress) {
  CodecContext* ctx = makeContext(kModeLoad, fileName, flags, progress);
  // Unlike a save, a load keeps the caller's own record, which must outlive the run.
  if (ctx) ctx->info.load = info;
  return ctx;
}

CodecContext* CreateSaveContext(const char* fileName, const SaveInfo* info, uint16_t flags, ProgressCallback progress) {
  CodecContext* ctx = makeContext(kModeSave, fileName, flags, progress);
  if (ctx && !copySaveInfo(ctx, info)) {
    // Both handles live in the context, so they are released before its block.
    FreeGlobalBlock(ctx->commentHandle);
    FreeGlobalBlock(ctx->infoHandle);
    freeContext(ctx);
    return nullptr;
  }
  if (ctx) ctx->depth = info->depth;
  return ctx;
}

// Frees the context's block alone. SaveFinish releases a save's image, buffers and copies, so that
// state must have run first.
int16_t ReleaseContext(CodecContext* ctx) {
  int16_t result = ctx->result;
  freeContext(ctx);
  return result;
}


