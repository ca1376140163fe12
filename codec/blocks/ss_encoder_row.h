// The Z5SS encoder's row step over any decision sink with the operations of arith_coder.h:
// the counting pass runs it over PassCounter, the coding pass over ArithEncoder, and tests
// also over a plain reference coder. One body for all keeps the passes in agreement.
#pragma once
#include "codec/blocks/arith_coder.h"
#include "codec/blocks/ss_model.h"
#include "codec/rows.h"

#include <cstring>

namespace ss {

// The counting pass's sink. A decision that stands alone is counted at once; a number code
// or a chain step is tallied once by its value, and the decisions it stands for are added
// to the per-context counts when the pass's last row is done, which leaves the tallies zero.
// Between row steps the tallies wait in the work buffer.
struct PassCounter {
  DecisionCounter decisions;
  uint32_t* numberTallies;   // [cache index, green, red, blue][value]
  uint32_t* chainTallies;    // [claim kind k][step n]
  // The change-or-plain decisions, [column mod 4][neighbour count 0..8][bit]: four sets, so
  // that a run of one context does not make each count wait for the store of the one before.
  uint32_t* pixelTallies;
};
constexpr int kNumberCodes = 4;
constexpr int kChainKinds = 6;
constexpr int kPixelTallySets = 4;
constexpr int kNeighbourContexts = 9;
constexpr size_t kTallyWords =
    kNumberCodes * 256 + kChainKinds * (kChainLimit + 1) + kPixelTallySets * kNeighbourContexts * 2;

constexpr int numberSlot(int base) {
  return base == kCacheIndexBase ? 0 : base == kGreenBase ? 1 : base == kRedBase ? 2 : 3;
}

ZAG5_INLINE void encodeBit(PassCounter& counter, unsigned bit, int context) {
  encodeBit(counter.decisions, bit, context);
}
ZAG5_INLINE void encodeNumber(PassCounter& counter, uint8_t value, int base) {
  ++counter.numberTallies[numberSlot(base) * 256 + value];
}

// The change-or-plain decision of the pixel at `column`, in its neighbour-count context.
template <typename Sink>
ZAG5_INLINE void encodePixelKind(Sink& sink, unsigned bit, int context, int32_t) {
  encodeBit(sink, bit, context);
}
inline uint32_t& pixelTally(PassCounter& counter, unsigned bit, int context, int32_t column) {
  return counter.pixelTallies[((column & (kPixelTallySets - 1)) * kNeighbourContexts + context) * 2 + int(bit)];
}
ZAG5_INLINE void encodePixelKind(PassCounter& counter, unsigned bit, int context, int32_t column) {
  ++pixelTally(counter, bit, context, column);
}

// The plain pixels of a flat stretch from `column`: 0s in context 0.
template <typename Sink>
ZAG5_INLINE void encodeFlatStretch(Sink& sink, unsigned plain, int32_t column) {
  for (unsigned i = 0; i < plain; ++i) encodePixelKind(sink, 0, kRepeatContext, column + int32_t(i));
}
ZAG5_INLINE void encodeFlatStretch(ArithEncoder& coder, unsigned plain, int32_t) { encodeRepeatedZeros(coder, plain); }
ZAG5_INLINE void encodeFlatStretch(PassCounter& counter, unsigned plain, int32_t column) {
  pixelTally(counter, 0, kRepeatContext, column) += plain;
}

template <typename Sink>
ZAG5_INLINE void encodeChainStep(Sink& sink, int k, unsigned n) {
  encodeUnary(sink, n, chainBase(k), kChainLimit);
}
ZAG5_INLINE void encodeChainStep(PassCounter& counter, int k, unsigned n) {
  ++counter.chainTallies[k * int(kChainLimit + 1) + int(n)];
}

// The first of entries 0 to 30 that holds the colour, or -1. Entry 31 is never written and
// must not be hit.
inline int findInBucket(const PixelWord* bucket, PixelWord colour) {
#if defined(__SSE2__)
  // Most colours of a photograph miss: all 31 compares at once, packed down to one bit an
  // entry in entry order, then the first hit.
  __m128i wanted = _mm_set1_epi32(int(colour));
  auto equal = [&](int i) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bucket + i)), wanted);
  };
  __m128i low = _mm_packs_epi16(_mm_packs_epi32(equal(0), equal(4)), _mm_packs_epi32(equal(8), equal(12)));
  __m128i high = _mm_packs_epi16(_mm_packs_epi32(equal(16), equal(20)), _mm_packs_epi32(equal(24), equal(28)));
  uint32_t hits = uint32_t(_mm_movemask_epi8(low)) | uint32_t(_mm_movemask_epi8(high)) << 16;
  hits &= (1u << (kLastCacheIndex + 1)) - 1;
  return hits ? __builtin_ctz(hits) : -1;
#else
  for (unsigned i = 0; i <= kLastCacheIndex; ++i)
    if (bucket[i] == colour) return int(i);
  return -1;
#endif
}

template <typename Sink>
ZAG5_INLINE void encodeColour(Sink& sink, PixelWord* cache, PixelWord above, PixelWord colour, PixelWord left,
                              int& hitContext, const ComponentDepth& d) {
  PixelWord* bucket = bucketFor(cache, above);
  int hit = findInBucket(bucket, colour);
  if (hit >= 0) {
    moveToFront(bucket, unsigned(hit));
    encodeBit(sink, 0, hitContext);
    hitContext = kHitAfterHitContext;
    encodeNumber(sink, uint8_t(hit), kCacheIndexBase);
    return;
  }
  pushFront(bucket, colour);
  encodeBit(sink, 1, hitContext);
  hitContext = kHitAfterExplicitContext;
  FoldCodes codes = foldCodes(above, left, colour, d);
  encodeNumber(sink, uint8_t(codes.green), kGreenBase);
  encodeNumber(sink, uint8_t(codes.red), kRedBase);
  encodeNumber(sink, uint8_t(codes.blue), kBlueBase);
}

// The chain step at column x: the change pixel of the next row that carries the colour on,
// by preference at offset 0, -1, +1, -2, +2, is claimed.
struct ChainRows {
  const PixelWord* current;
  const int8_t* currentFlags;
  const PixelWord* next;
  int8_t* nextFlags;
};

// The chain step for a set of candidate columns: bit 0 for x - 1, 1 for x, 2 for x + 1,
// 3 for x + 2, 4 for x - 2; preferred in the order x, x - 1, x + 1, x - 2, x + 2.
constexpr uint8_t kStepOfCandidates[32] = {0, 2, 1, 1, 3, 2, 1, 1, 5, 2, 1, 1, 3, 2, 1, 1,
                                           4, 2, 1, 1, 3, 2, 1, 1, 4, 2, 1, 1, 3, 2, 1, 1};

// All five candidates at once, then the first that holds: which one holds is as good as
// random, and a chain of tests would mispredict at every pixel. The flag guards of the row
// set are 0 in a save (zero-filled, and MarkChanges writes 0 behind the last column), so a
// guard column never qualifies and never carries a colour: the columns beyond the row need
// no test of their own. Only x - 2 at column 0 would lie outside the row set.
ZAG5_INLINE unsigned chooseChainStep(const ChainRows& r, int32_t x, PixelWord colour) {
  auto qualifies = [&](int32_t c) -> uint32_t { return (r.nextFlags[c] == kChangeFlag) & (r.next[c] == colour); };
  // A pixel of this row with the same colour that still makes its own step.
  auto carriesColour = [&](int32_t c) -> uint32_t { return (r.currentFlags[c] != 0) & (r.current[c] == colour); };
#if defined(__SSE2__)
  __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.next + x - 1));
  uint32_t same = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(pixels, _mm_set1_epi32(int(colour))))));
  uint32_t flags;
  std::memcpy(&flags, r.nextFlags + x - 1, 4);
  __m128i changes = _mm_cmpeq_epi8(_mm_cvtsi32_si128(int(flags)), _mm_set1_epi8(kChangeFlag));
  uint32_t near = same & uint32_t(_mm_movemask_epi8(changes)) & 0xFu;
#else
  uint32_t near = qualifies(x - 1) | qualifies(x) << 1 | qualifies(x + 1) << 2 | qualifies(x + 2) << 3;
#endif
  uint32_t far = qualifies(x > 0 ? x - 2 : -1);
  unsigned n = kStepOfCandidates[near | far << 4];
  // Column x + 2 is left to the pixel at x + 2 or x + 3, which reaches it by a cheaper step.
  // Step 5 is rare, so this branch is nearly always guessed right.
  if (n == 5 && (carriesColour(x + 2) | carriesColour(x + 3))) n = 0;
  return n;
}

template <typename Sink>
void encodePixels(CodecContext* ctx, Sink& sink, const ComponentDepth& d) {
  // The registers stay in a local of this step, where no pixel or count store can reach them.
  Sink s = sink;
  int32_t width = ctx->width;
  const PixelWord* above = ctx->pixelRows[0];
  ChainRows rows{ctx->pixelRows[1], ctx->flagRows[0], ctx->pixelRows[2], ctx->flagRows[1]};
  const PixelWord* current = rows.current;
  const int8_t* flags = rows.currentFlags;
  uint8_t* counts = ctx->neighbourRows[0];
  uint8_t* nextCounts = ctx->neighbourRows[1];
  uint8_t* afterNextCounts = ctx->neighbourRows[2];
  PixelWord* cache = ctx->colourCache;
  PixelWord colour = ctx->currentColour;
  int hitContext = ctx->ss.hitContext;
  bool chains = ctx->rowsDone < ctx->height - 1;

  for (int32_t x = 0; x < width; ++x) {
    int8_t flag = flags[x];
    if ((flag | counts[x]) == 0) {
      unsigned plain = flatStretch(flags, counts, x, width);
      encodeFlatStretch(s, plain, x);
      x += int32_t(plain) - 1;
      continue;
    }
    if (flag == kChangeFlag) {
      addNeighbourCounts(counts, nextCounts, afterNextCounts, x);
      encodePixelKind(s, 1, counts[x], x);
      colour = current[x];
      PixelWord left = x > 0 ? current[x - 1] : above[width - 1];
      encodeColour(s, cache, above[x], colour, left, hitContext, d);
    } else if (flag < 0) {
      colour = current[x];
    } else {
      encodePixelKind(s, 0, counts[x], x);
      continue;
    }
    if (!chains) continue;
    unsigned n = chooseChainStep(rows, x, colour);
    // Step 0 rewrites the flag below as it is, which spares a branch on the step; written
    // with a mask, as the compiler turns a select back into a branch.
    int8_t& claimed = rows.nextFlags[x + kChainStepOffsets[n]];
    int taken = -int(n != 0);
    claimed = int8_t((claimed & ~taken) | (-int(n) & taken));
    encodeChainStep(s, flag < 0 ? -flag : 0, n);
  }
  ctx->currentColour = colour;
  ctx->ss.hitContext = int16_t(hitContext);
  sink = s;
}
}

// One row of the picture in either pass, then the window moved on.
template <typename Sink>
void encodeRowSteps(CodecContext* ctx, Sink& sink) {
  ss::encodePixels(ctx, sink, ctx->depth == 15 ? kDepth15 : kDepth24);
  EndEncodedRow(ctx);
}
