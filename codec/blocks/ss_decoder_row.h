// The Z5SS decoder's row step over any arithmetic decoder with the operations of
// arith_coder.h: the library runs it over ArithDecoder, tests also over a plain reference.
#pragma once
#include "codec/blocks/arith_coder.h"
#include "codec/blocks/ss_model.h"
#include "codec/rows.h"

#include <cstring>

namespace ss {
// Columns this block may touch: a block wider than the row window is cut to it.
inline int32_t windowColumns(const CodecContext* ctx) {
  int32_t columns = ctx->blockWidth < ctx->width ? ctx->blockWidth : ctx->width;
  return columns > 0 ? columns : 0;
}

struct DecodeFold24 {
  static constexpr ComponentDepth depth = kDepth24;
  int operator()(int p, unsigned t) const { return foldDecode(p, int(t), kDepth24.max); }
};

struct DecodeFold15 {
  static constexpr ComponentDepth depth = kDepth15;
  const FoldRow* table;
  // Codes above 31 never come from an encoder; they read as the farthest value.
  int operator()(int p, unsigned t) const { return table[p][t < 31 ? t : 31]; }
};

template <typename Coder, typename Fold>
ZAG5_INLINE PixelWord decodeColour(Coder& coder, PixelWord* cache, PixelWord above, PixelWord left, int& hitContext,
                                   const Fold& fold) {
  PixelWord* bucket = bucketFor(cache, above);
  if (!decodeBit(coder, hitContext)) {
    hitContext = kHitAfterHitContext;
    unsigned i = decodeNumber(coder, kCacheIndexBase);
    // A hostile cache index beyond the used entries reads the last used one.
    if (i > kLastCacheIndex) i = kLastCacheIndex;
    PixelWord colour = bucket[i];
    moveToFront(bucket, i);
    return colour;
  }
  hitContext = kHitAfterExplicitContext;
  constexpr ComponentDepth d = Fold::depth;
  Components a = averageComponents(above, left, d);
  Components c;
  c.green = fold(a.green, decodeNumber(coder, kGreenBase));
  c.red = fold(predictAfterGreen(a.red, c.green, a.green, d.max), decodeNumber(coder, kRedBase));
  c.blue = fold(predictAfterGreen(a.blue, c.green, a.green, d.max), decodeNumber(coder, kBlueBase));
  PixelWord colour = joinComponents(c, d);
  pushFront(bucket, colour);
  return colour;
}

// Plain pixels of a flat stretch taken at once, where the coder can; otherwise none, and
// they go decision by decision.
template <typename Coder>
ZAG5_INLINE unsigned takeFlatStretch(Coder&, unsigned) {
  return 0;
}
ZAG5_INLINE unsigned takeFlatStretch(ArithDecoder& coder, unsigned most) { return decodeRepeatedZeros(coder, most); }
template <LeafSearch S>
ZAG5_INLINE unsigned takeFlatStretch(SearchingDecoder<S>& coder, unsigned most) {
  return decodeRepeatedZeros(coder, most);
}

template <typename Coder, typename Fold>
ZAG5_INLINE void decodePixels(CodecContext* ctx, Coder& coder, const Fold& fold) {
  // The registers stay in a local of this step, where no pixel or count store can reach them.
  Coder c = coder;
  int32_t columns = windowColumns(ctx);
  const PixelWord* above = ctx->pixelRows[0];
  PixelWord* current = ctx->pixelRows[1];
  PixelWord* next = ctx->pixelRows[2];
  const int8_t* flags = ctx->flagRows[0];
  int8_t* nextFlags = ctx->flagRows[1];
  uint8_t* counts = ctx->neighbourRows[0];
  uint8_t* nextCounts = ctx->neighbourRows[1];
  uint8_t* afterNextCounts = ctx->neighbourRows[2];
  PixelWord* cache = ctx->colourCache;
  PixelWord colour = ctx->currentColour;
  int hitContext = ctx->ss.hitContext;
  bool chains = ctx->rowsDone < ctx->blockHeight - 1;

  current[-1] = columns > 0 ? above[columns - 1] : 0;
  for (int32_t x = 0; x < columns; ++x) {
    int8_t flag = flags[x];
    if ((flag | counts[x]) == 0) {
      if (unsigned plain = takeFlatStretch(c, flatStretch(flags, counts, x, columns))) {
        for (unsigned i = 0; i < plain; ++i) current[x + int32_t(i)] = colour;
        x += int32_t(plain) - 1;
        continue;
      }
    }
    if (flag < 0) {
      colour = current[x];
    } else if (decodeBit(c, counts[x])) {
      addNeighbourCounts(counts, nextCounts, afterNextCounts, x);
      colour = decodeColour(c, cache, above[x], current[x - 1], hitContext, fold);
      current[x] = colour;
    } else {
      current[x] = colour;
      continue;
    }
    if (!chains) continue;
    int k = flag < 0 && flag >= -5 ? -flag : 0;
    unsigned n = decodeUnary(c, chainBase(k), kChainLimit);
    if (n == 0) continue;
    int32_t target = x + kChainStepOffsets[n];
    // A step out of the row comes from a damaged stream only; the claim is dropped.
    if (target < 0 || target >= columns) continue;
    next[target] = colour;
    nextFlags[target] = int8_t(-int(n));
  }
  ctx->currentColour = colour;
  ctx->ss.hitContext = int16_t(hitContext);
  coder = c;
}
}

// One row of the block: its pixels, the row into the picture, the window moved on.
template <typename Coder>
ZAG5_INLINE void decodeRowSteps(CodecContext* ctx, Coder& coder) {
  if (ctx->depth == 15)
    ss::decodePixels(ctx, coder, ss::DecodeFold15{foldTable()});
  else
    ss::decodePixels(ctx, coder, ss::DecodeFold24{});
  EndDecodedRow(ctx, ss::windowColumns(ctx));
}
