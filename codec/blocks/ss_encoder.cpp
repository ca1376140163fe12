#include "codec/blocks/ss_encoder.h"

#include "codec/blocks/arith_coder.h"
#include "codec/blocks/ss_model.h"
#include "codec/rows.h"

#include <cstring>

namespace {
constexpr int8_t kChangeFlag = 1;

// Searches the used entries only: entry 31 is never written and must not be hit.
int findInBucket(const PixelWord* bucket, PixelWord colour) {
  for (unsigned i = 0; i <= kLastCacheIndex; ++i)
    if (bucket[i] == colour) return int(i);
  return -1;
}

void encodeColourWith(CodecContext* ctx, ArithEncoder& coder, const ComponentDepth& depth) {
  int32_t x = ctx->column;
  const PixelWord* current = ctx->pixelRows[1];
  PixelWord colour = current[x];
  ctx->currentColour = colour;
  PixelWord above = ctx->pixelRows[0][x];
  PixelWord* bucket = bucketFor(ctx->colourCache, above);

  int hit = findInBucket(bucket, colour);
  if (hit >= 0) {
    moveToFront(bucket, unsigned(hit));
    encodeBit(coder, 0, ctx->hitContext);
    ctx->hitContext = kHitAfterHitContext;
    encodeNumber(coder, uint8_t(hit), kCacheIndexBase);
    return;
  }

  pushFront(bucket, colour);
  encodeBit(coder, 1, ctx->hitContext);
  ctx->hitContext = kHitAfterExplicitContext;
  PixelWord left = x > 0 ? current[x - 1] : ctx->pixelRows[0][ctx->width - 1];
  Components a = averageComponents(above, left, depth);
  Components c = splitComponents(colour, depth);
  encodeNumber(coder, uint8_t(foldEncode(a.green, c.green, depth.max)), kGreenBase);
  int predictedRed = predictAfterGreen(a.red, c.green, a.green, depth.max);
  encodeNumber(coder, uint8_t(foldEncode(predictedRed, c.red, depth.max)), kRedBase);
  int predictedBlue = predictAfterGreen(a.blue, c.green, a.green, depth.max);
  encodeNumber(coder, uint8_t(foldEncode(predictedBlue, c.blue, depth.max)), kBlueBase);
}

void encodeColour24(CodecContext* ctx, ArithEncoder& coder) { encodeColourWith(ctx, coder, kDepth24); }
void encodeColour15(CodecContext* ctx, ArithEncoder& coder) { encodeColourWith(ctx, coder, kDepth15); }

// Claims the change pixel of the next row that carries the colour on, by preference at
// offset 0, -1, +1, -2, +2.
void encodeChain(CodecContext* ctx, ArithEncoder& coder, int32_t x) {
  if (ctx->rowsDone >= ctx->height - 1) return;
  int32_t width = ctx->width;
  const PixelWord* current = ctx->pixelRows[1];
  const int8_t* currentFlags = ctx->flagRows[0];
  const PixelWord* next = ctx->pixelRows[2];
  int8_t* nextFlags = ctx->flagRows[1];
  PixelWord colour = current[x];
  ctx->currentColour = colour;
  int8_t flag = currentFlags[x];
  int k = flag == kChangeFlag ? 0 : -flag;

  auto qualifies = [&](int32_t c) { return nextFlags[c] == kChangeFlag && next[c] == colour; };
  // A pixel of this row with the same colour that still makes its own step.
  auto carriesColour = [&](int32_t c) { return currentFlags[c] != 0 && current[c] == colour; };

  unsigned n = 0;
  if (qualifies(x))
    n = 1;
  else if (x > 0 && qualifies(x - 1))
    n = 2;
  else if (x < width - 1 && qualifies(x + 1))
    n = 3;
  else if (x > 1 && qualifies(x - 2))
    n = 4;
  // Column x + 2 is left to the pixel at x + 2 or x + 3, which reaches it by a cheaper step.
  else if (x < width - 2 && qualifies(x + 2) && !carriesColour(x + 2) &&
           !(x < width - 3 && carriesColour(x + 3)))
    n = 5;
  if (n) nextFlags[x + kChainOffsets[n]] = int8_t(-int(n));
  encodeUnary(coder, n, chainBase(k), kChainLimit);
}
}

void startBlockEncoder(CodecContext* ctx) {
  ArithEncoder coder;
  loadCoderState(ctx, coder);
  startEncoder(coder);
  ctx->hitContext = kHitAfterExplicitContext;
  ctx->colourCoder.ssEncode = RunDepth(ctx) == 15 ? encodeColour15 : encodeColour24;
  storeCoderState(ctx, coder);
}

void encodeRowSteps(CodecContext* ctx, ArithEncoder& coder) {
  int32_t width = ctx->width;
  for (int32_t x = 0; x < width; ++x) {
    ctx->column = x;
    int8_t flag = ctx->flagRows[0][x];
    if (flag == kChangeFlag) {
      addNeighbourCounts(ctx, x);
      encodeBit(coder, 1, ctx->neighbourRows[0][x]);
      ctx->colourCoder.ssEncode(ctx, coder);
      encodeChain(ctx, coder, x);
    } else if (flag < 0) {
      encodeChain(ctx, coder, x);
    } else {
      encodeBit(coder, 0, ctx->neighbourRows[0][x]);
    }
  }

  ++ctx->rowsDone;
  RotatePixelRows(ctx);
  LoadPictureRow(ctx, 3, ctx->rowsDone + 2);
  RotateFlagRows(ctx);
  MarkChanges(ctx, 2, 3);
  RotateNeighbourRows(ctx);
  std::memset(ctx->neighbourRows[2], 0, size_t(width));
}

void encodeRow(CodecContext* ctx) {
  ArithEncoder coder;
  loadCoderState(ctx, coder);
  encodeRowSteps(ctx, coder);
  storeCoderState(ctx, coder);
}

void beginCodingPass(CodecContext* ctx) {
  ArithEncoder coder;
  loadCoderState(ctx, coder);
  finishCountingPass(coder);
  storeCoderState(ctx, coder);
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
