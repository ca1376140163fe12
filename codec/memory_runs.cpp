#include "codec/memory_runs.h"

#include "codec/driver.h"

void HandOverFileImage(CodecContext* ctx, size_t length) {
  BlockUnlock(ctx->dataHandle);
  // The image was grown ahead of need; a failed shrink only keeps the spare bytes.
  if (MemoryHandle fitted = BlockResize(ctx->dataHandle, length)) ctx->dataHandle = fitted;
  *ctx->imageOut = ctx->dataHandle;
  *ctx->imageLengthOut = length;
  ctx->dataHandle = nullptr;
  ctx->data = ctx->dataEnd = ctx->bytePos = nullptr;
  ctx->result = kResultOk;
  ctx->state = kStateFinish;
}
