#include "codec/blocks/ss_decoder.h"

#include "codec/blocks/ss_decoder_row.h"

void startSsDecoding(CodecContext* ctx) {
  startDecoder(ctx);
  ctx->ss.hitContext = kHitAfterExplicitContext;
  if (ctx->depth == 15) foldTable();
}

void decodeSsRow(CodecContext* ctx) {
  ArithDecoder coder;
  fetchCoderState(ctx, coder);
  decodeRowSteps(ctx, coder);
  storeCoderState(ctx, coder);
}
