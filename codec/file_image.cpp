#include "codec/file_image.h"

#include <cstdint>

bool GrowFileImage(CodecContext* ctx, size_t bytes) {
  size_t capacity = static_cast<size_t>(ctx->dataEnd - ctx->data);
  if (bytes <= capacity) return true;
  // Half as much again each time keeps the copies linear without doubling a large image.
  size_t wanted = capacity + capacity / 2 + 4096;
  if (wanted < bytes) wanted = bytes;
  if (wanted > UINT32_MAX || !ctx->dataHandle) {
    ctx->imageFailed = true;
    return false;
  }
  size_t position = static_cast<size_t>(ctx->bytePos - ctx->data);
  BlockUnlock(ctx->dataHandle);
  MemoryHandle grown = BlockResize(ctx->dataHandle, wanted);
  if (grown) ctx->dataHandle = grown;
  ctx->data = static_cast<uint8_t*>(BlockLock(ctx->dataHandle));
  ctx->dataEnd = ctx->data + BlockSize(ctx->dataHandle);
  ctx->bytePos = ctx->data + position;
  if (!grown) {
    ctx->imageFailed = true;
    return false;
  }
  return true;
}

bool ReserveImageBytes(CodecContext* ctx, size_t count) {
  size_t position = static_cast<size_t>(ctx->bytePos - ctx->data);
  // One byte more than asked, so that a bit writer placed behind them starts inside the image.
  return GrowFileImage(ctx, position + count + 1);
}
