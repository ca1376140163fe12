// The library's entry points: check the call, make the run's context, run it, release it.
#include "codec/container.h"
#include "codec/driver.h"
#include "codec/zag5.h"

#include <cstring>
#include <new>

namespace {
// The context and the file name share one block that lives for the length of the call.
CodecContext* makeContext(MemoryHandle* handle, uint8_t mode, const char* fileName, void* info, uint16_t flags,
                          ProgressCallback progress) {
  size_t nameBytes = std::strlen(fileName) + 1;
  *handle = BlockAlloc(sizeof(CodecContext) + nameBytes);
  if (!*handle) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(BlockLock(*handle));
  CodecContext* ctx = new (block) CodecContext{};
  ctx->mode = mode;
  ctx->fileName = reinterpret_cast<char*>(block + sizeof(CodecContext));
  std::memcpy(ctx->fileName, fileName, nameBytes);
  ctx->info = info;
  ctx->flags = flags;
  ctx->progress = progress;
  return ctx;
}

bool refused(const char* fileName, const void* info, uint16_t flags) {
  return !fileName || !info || (flags & kFlagMustBeClear);
}

// The library's own copies of the SaveInfo and its comment text.
bool copySaveInfo(CodecContext* ctx, const SaveInfo* callers) {
  ctx->infoHandle = BlockAlloc(sizeof(SaveInfo));
  if (!ctx->infoHandle) return false;
  SaveInfo* copy = static_cast<SaveInfo*>(BlockLock(ctx->infoHandle));
  *copy = *callers;
  copy->comment = nullptr;
  ctx->info = copy;
  if (callers->comment && callers->comment[0]) {
    size_t bytes = std::strlen(callers->comment) + 1;
    ctx->commentHandle = BlockAlloc(bytes);
    if (!ctx->commentHandle) return false;
    copy->comment = static_cast<char*>(BlockLock(ctx->commentHandle));
    std::memcpy(copy->comment, callers->comment, bytes);
  }
  return true;
}

void fillFailedLoadInfo(LoadInfo* info, int16_t result) {
  std::memset(info, 0, sizeof *info);
  info->size = 128;
  info->result = result;
}
}

uint16_t RunDepth(const CodecContext* ctx) {
  if (ctx->mode == kModeLoad) return ctx->header ? ctx->header->depth : 0;
  return static_cast<const SaveInfo*>(ctx->info)->depth;
}

int16_t LoadPicture(const char* fileName, LoadInfo* info, uint16_t flags, ProgressCallback progress) {
  if (refused(fileName, info, flags)) return kResultBadArguments;
  MemoryHandle handle;
  CodecContext* ctx = makeContext(&handle, kModeLoad, fileName, info, flags, progress);
  if (!ctx) {
    fillFailedLoadInfo(info, kResultNoMemory);
    return kResultNoMemory;
  }
  RunCodec(ctx);
  int16_t result = ctx->result;
  FreeGlobalBlock(handle);
  return result;
}

int16_t SavePicture(const char* fileName, const SaveInfo* info, uint16_t flags, ProgressCallback progress) {
  if (refused(fileName, info, flags)) return kResultBadArguments;
  MemoryHandle handle;
  CodecContext* ctx = makeContext(&handle, kModeSave, fileName, nullptr, flags, progress);
  if (!ctx) return kResultNoMemory;
  int16_t result;
  if (copySaveInfo(ctx, info)) {
    RunCodec(ctx);
    result = ctx->result;
  } else {
    FreeGlobalBlock(ctx->commentHandle);
    FreeGlobalBlock(ctx->infoHandle);
    result = kResultNoMemory;
  }
  FreeGlobalBlock(handle);
  return result;
}

int LibraryVersion() { return kLibraryVersion; }
