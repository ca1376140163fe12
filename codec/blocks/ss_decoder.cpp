#include "codec/blocks/ss_decoder.h"

#include "codec/blocks/arith_coder.h"
#include "codec/blocks/ss_model.h"
#include "codec/rows.h"

#include <cstring>

namespace {
// Columns this block may touch: a block wider than the row window is cut to it.
int32_t windowColumns(const CodecContext* ctx) {
  int32_t columns = ctx->blockWidth < ctx->width ? ctx->blockWidth : ctx->width;
  return columns > 0 ? columns : 0;
}

// A hostile cache index beyond the used entries reads the last used one.
PixelWord decodeCacheHit(CodecContext* ctx, ArithDecoder& coder, PixelWord* bucket) {
  ctx->hitContext = kHitAfterHitContext;
  unsigned i = decodeNumber(coder, kCacheIndexBase);
  if (i > kLastCacheIndex) i = kLastCacheIndex;
  PixelWord colour = bucket[i];
  moveToFront(bucket, i);
  return colour;
}

template <typename Fold>
PixelWord decodeColourWith(CodecContext* ctx, ArithDecoder& coder, const ComponentDepth& depth,
                           Fold fold) {
  PixelWord above = ctx->pixelRows[0][ctx->column];
  PixelWord* bucket = bucketFor(ctx->colourCache, above);
  if (!decodeBit(coder, ctx->hitContext)) return decodeCacheHit(ctx, coder, bucket);

  ctx->hitContext = kHitAfterExplicitContext;
  PixelWord left = ctx->pixelRows[1][ctx->column - 1];
  Components a = averageComponents(above, left, depth);
  Components c;
  c.green = fold(a.green, decodeNumber(coder, kGreenBase));
  c.red = fold(predictAfterGreen(a.red, c.green, a.green, depth.max), decodeNumber(coder, kRedBase));
  c.blue = fold(predictAfterGreen(a.blue, c.green, a.green, depth.max), decodeNumber(coder, kBlueBase));
  PixelWord colour = joinComponents(c, depth);
  pushFront(bucket, colour);
  return colour;
}

PixelWord decodeColour24(CodecContext* ctx, ArithDecoder& coder) {
  return decodeColourWith(ctx, coder, kDepth24,
                          [](int p, unsigned t) { return foldDecode(p, int(t), kDepth24.max); });
}

PixelWord decodeColour15(CodecContext* ctx, ArithDecoder& coder) {
  const FoldRow* table = foldTable();
  // Codes above 31 never come from an encoder; they read as the farthest value.
  return decodeColourWith(ctx, coder, kDepth15, [table](int p, unsigned t) {
    return int(table[p][t < 31 ? t : 31]);
  });
}

void decodeChain(CodecContext* ctx, ArithDecoder& coder, int32_t x, int32_t columns) {
  if (ctx->rowsDone >= ctx->blockHeight - 1) return;
  int8_t flag = ctx->flagRows[0][x];
  int k = flag < 0 && flag >= -5 ? -flag : 0;
  unsigned n = decodeUnary(coder, chainBase(k), kChainLimit);
  if (n == 0) return;
  int32_t target = x + kChainOffsets[n];
  // A step out of the row comes from a damaged stream only; the claim is dropped.
  if (target < 0 || target >= columns) return;
  ctx->pixelRows[2][target] = ctx->currentColour;
  ctx->flagRows[1][target] = int8_t(-int(n));
}
}

void startBlockDecoder(CodecContext* ctx) {
  ArithDecoder coder;
  loadCoderState(ctx, coder);
  startDecoder(coder);
  ctx->hitContext = kHitAfterExplicitContext;
  if (RunDepth(ctx) == 15) {
    foldTable();
    ctx->colourCoder.ssDecode = decodeColour15;
  } else {
    ctx->colourCoder.ssDecode = decodeColour24;
  }
  storeCoderState(ctx, coder);
}

void decodeRow(CodecContext* ctx) {
  ArithDecoder coder;
  loadCoderState(ctx, coder);
  int32_t columns = windowColumns(ctx);
  PixelWord* current = ctx->pixelRows[1];
  current[-1] = columns > 0 ? ctx->pixelRows[0][columns - 1] : 0;

  for (int32_t x = 0; x < columns; ++x) {
    ctx->column = x;
    if (ctx->flagRows[0][x] < 0) {
      ctx->currentColour = current[x];
      decodeChain(ctx, coder, x, columns);
    } else if (decodeBit(coder, ctx->neighbourRows[0][x])) {
      addNeighbourCounts(ctx, x);
      ctx->currentColour = ctx->colourCoder.ssDecode(ctx, coder);
      current[x] = ctx->currentColour;
      decodeChain(ctx, coder, x, columns);
    } else {
      current[x] = ctx->currentColour;
    }
  }

  SetDibRow(ctx->picture, uint32_t(ctx->blockX), uint32_t(ctx->blockY + ctx->rowsDone), current,
            uint32_t(columns));
  ++ctx->rowsDone;
  RotatePixelRows(ctx);
  RotateFlagRows(ctx);
  std::memset(ctx->flagRows[2], 0, size_t(columns));
  RotateNeighbourRows(ctx);
  std::memset(ctx->neighbourRows[2], 0, size_t(columns));
  storeCoderState(ctx, coder);
}
