#include "codec/blocks/ss_encoder.h"

#include "codec/blocks/ss_encoder_row.h"

void startBlockEncoder(CodecContext* ctx) {
  startEncoder(ctx);
  ctx->hitContext = kHitAfterExplicitContext;
}

void encodeRow(CodecContext* ctx) {
  if (ctx->passMode == kCountingPass) {
    DecisionCounter counter;
    loadCoderState(ctx, counter);
    encodeRowSteps(ctx, counter);
    return;
  }
  ArithEncoder coder;
  loadCoderState(ctx, coder);
  encodeRowSteps(ctx, coder);
  storeCoderState(ctx, coder);
}

void beginCodingPass(CodecContext* ctx) {
  finishCountingPass(ctx);
  PrepareSaveRows(ctx);
  ctx->column = 0;
  ctx->rowsDone = 0;
  ctx->currentColour = 0;
  ctx->hitContext = kHitAfterExplicitContext;
}

void endBlockEncoder(CodecContext* ctx) {
  ArithEncoder coder;
  loadCoderState(ctx, coder);
  flushEncoder(coder);
  storeCoderState(ctx, coder);
}
