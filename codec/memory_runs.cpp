// Loads from and saves to memory: the same runs as the file entry points, with the caller's
// bytes in place of the file.
#include "codec/driver.h"
#include "codec/run.h"
#include "codec/zag5.h"

#include <cstring>

int16_t LoadPictureFromMemory(const void* bytes, size_t length, LoadInfo* info, uint16_t flags,
                              ProgressCallback progress) {
  // A null bytes pointer passes only together with length 0.
  if (!info || (flags & kFlagMustBeClear) || (!bytes && length)) return kResultBadArguments;
  CodecContext* ctx = CreateLoadContext("", info, flags, progress);
  if (!ctx) {
    std::memset(info, 0, sizeof *info);
    info->size = 128;
    info->result = kResultNoMemory;
    return kResultNoMemory;
  }
  // The context is created with an empty file name, so the memory source must be set before
  // RunCodec takes its first step. Only the pointer is stored here: the caller's bytes must stay
  // readable until the call returns.
  ctx->inMemory = true;
  ctx->sourceBytes = static_cast<const uint8_t*>(bytes);
  ctx->sourceLength = length;
  RunCodec(ctx);
  return ReleaseContext(ctx);
}

int16_t SavePictureToMemory(const char* subtitle, const SaveInfo* info, uint16_t flags, ProgressCallback progress,
                            MemoryHandle* image, size_t* length) {
  // Cleared before the checks, so that a refused call also leaves a null image and length 0
  // wherever the caller gave a place for them.
  if (image) *image = nullptr;
  if (length) *length = 0;
  if (!info || !image || !length || (flags & kFlagMustBeClear)) return kResultBadArguments;
  // The context's field has 9 bytes: 8 characters and a closing 0. A longer subtitle is refused,
  // not cut.
  if (subtitle && std::strlen(subtitle) > 8) return kResultBadArguments;
  CodecContext* ctx = CreateSaveContext("", info, flags, progress);
  if (!ctx) return kResultNoMemory;
  ctx->inMemory = true;
  if (subtitle) std::memcpy(ctx->subtitle, subtitle, std::strlen(subtitle));
  ctx->imageOut = image;
  ctx->imageLengthOut = length;
  RunCodec(ctx);
  return ReleaseContext(ctx);
}
