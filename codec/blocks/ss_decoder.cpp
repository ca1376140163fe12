#include "codec/blocks/ss_decoder.h"

#include "codec/blocks/ss_decoder_row.h"

void startBlockDecoder(CodecContext* ctx) {
  startDecoder(ctx);
  ctx->hitContext = kHitAfterExplicitContext;
  if (RunDepth(ctx) == 15) foldTable();
}

void decodeRow(CodecContext* ctx) {
  ArithDecoder coder;
  loadCoderState(ctx, coder);
  decodeRowSteps(ctx, coder);
  storeCoderState(ctx, coder);
}
