// The static binary arithmetic coder of Z5SS payloads, decoder and encoder side by side:
// 128 contexts, 16-bit registers, one probability per context fixed for the whole block.
// The working registers are values held by one row step; between steps they live in the
// CodecContext (fetchCoderState / storeCoderState), which always describes the exact bit
// position, so that a run can stop after any step.
//
// Renormalisation moves all its bits at once: the decoder takes them from a 64-bit window
// over the payload, the encoder gathers them in a 64-bit accumulator and writes whole bytes.
#pragma once
#include "codec/bit_io.h"
#include "codec/blocks/leaf_search.h"
#include "codec/blocks/zero_runs.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__)
#define ZAG5_INLINE inline __attribute__((always_inline))
#else
#define ZAG5_INLINE inline
#endif

struct CodecContext;

constexpr int kContextCount = 128;
constexpr int kSplitRows = 128;
constexpr int kSplitTableEntries = kSplitRows * kContextCount;
constexpr uint32_t kProbabilityHeaderBytes = 2 * kContextCount;
constexpr int32_t kFullRange = 0xFFFF;
constexpr int32_t kHalfRange = 0x8000;

// The split for row r = range / 256 - 128 and context c is max(1, P0[c] * (128 + r) / 256).
// The table is kept by context, 128 rows each: a decision's context is known early, its
// range only at the last moment, and range / 256 then indexes the row directly.
void buildSplitTable(const uint16_t* zeroProbabilities, uint16_t* splitTable);

// The split with the row, range / 256, already known.
ZAG5_INLINE uint32_t splitAt(const uint16_t* splitTable, int32_t row, int context) {
  const uint16_t* rows = splitTable + size_t(uint32_t(context)) * kSplitRows;
#if defined(__GNUC__)
  // The context's rows are found while the range is still being worked out; without this
  // the compiler adds the two parts of the index after the range is known.
  __asm__("" : "+r"(rows));
#endif
  return rows[size_t(uint32_t(row)) - 128];
}
ZAG5_INLINE uint32_t splitFor(const uint16_t* splitTable, int32_t range, int context) {
  return splitAt(splitTable, range >> 8, context);
}

// `ifBelow` where value < limit, else `otherwise`, as a conditional move where the compiler
// would make it a branch: for choices as good as random.
ZAG5_INLINE int32_t selectBelow(uint32_t value, uint32_t limit, int32_t ifBelow, int32_t otherwise) {
#if defined(__x86_64__) && defined(__GNUC__)
  __asm__("cmpl %[limit], %[value]\n\tcmovbl %[ifBelow], %[chosen]"
          : [chosen] "+r"(otherwise)
          : [value] "r"(value), [limit] "ir"(limit), [ifBelow] "r"(ifBelow)
          : "cc");
  return otherwise;
#else
  return value < limit ? ifBelow : otherwise;
#endif
}

// A range of 1..0xFFFF is brought back to 0x8000 or more by 15 - top shifts, where top is
// its highest set bit: the range becomes (range << 15) >> top, and the row of the next
// split, range / 256, becomes (range << 7) >> top. Both shifts run beside the bit scan, so
// from decision to decision the chain is the split's load, the update, the scan and one
// shift. Returns the shift, for the bits that move with the range.
ZAG5_INLINE int renormalise(int32_t& range, int32_t& row) {
  // Written with xors, which the compiler folds into a single bit scan.
  int top = 31 ^ __builtin_clz(uint32_t(range));
  row = int32_t((uint32_t(range) << 7) >> top);
  range = int32_t((uint32_t(range) << 15) >> top);
  return 15 ^ top;
}

// ---------------------------------------------------------------------------------------
// Decoder

// The top 16 bits of `window` are the code value; below them lie `bitsAhead` payload bits
// not yet taken. Past the block's end the window fills with zeros and `bitsAhead` goes
// negative, which is how the overrun is found when the registers are stored.
struct ArithDecoder {
  uint64_t window;
  int32_t bitsAhead;
  int32_t range;
  int32_t row;   // range / 256
  const uint8_t* next;   // the next byte to enter the window
  const uint8_t* end;
  const uint16_t* splitTable;
  ZeroRunTables* zeroRuns;   // the whole numbers' rows are built as they are met
  // Where a reader that runs out stands, and whether it had run out before this step.
  const uint8_t* stopPos;
  uint8_t stopMask;
  bool overrunBefore;
};

// At the payload start: reads the probability header into `zeroProbabilities`, builds the
// split table and takes the first 16 bits of the code value.
void startDecoder(CodecContext* ctx);
void fetchCoderState(CodecContext* ctx, ArithDecoder& coder);
void storeCoderState(CodecContext* ctx, const ArithDecoder& coder);

// Tops a window with fewer than 16 bits ahead up to 16 or more, or as far as the payload
// goes. Inline throughout, so that the registers never leave the row step's locals.
ZAG5_INLINE void refillWindow(ArithDecoder& coder) {
  if (coder.end - coder.next >= 4) {
    const uint8_t* p = coder.next;
    uint32_t word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    coder.window |= uint64_t(word) << (16 - coder.bitsAhead);
    coder.next += 4;
    coder.bitsAhead += 32;
    return;
  }
  // The last bytes; past the end the window only takes in zeros.
  while (coder.bitsAhead <= 40 && coder.next < coder.end) {
    coder.window |= uint64_t(*coder.next++) << (40 - coder.bitsAhead);
    coder.bitsAhead += 8;
  }
}

ZAG5_INLINE unsigned decodeBit(ArithDecoder& coder, int context) {
  uint32_t split = splitAt(coder.splitTable, coder.row, context);
  // The code value is ready long before the split: compare it, not the shifted split.
  unsigned bit = uint32_t(coder.window >> 48) >= split ? 1u : 0u;
  coder.window -= bit ? uint64_t(split) << 48 : 0;
  coder.range = bit ? coder.range - int32_t(split) : int32_t(split);
  int shift = renormalise(coder.range, coder.row);
  coder.window <<= shift;
  coder.bitsAhead -= shift;
  if (coder.bitsAhead < 16) refillWindow(coder);
  return bit;
}

// The same decision without a branch on its outcome, for decisions close to even odds
// whose outcome nothing branches on.
ZAG5_INLINE unsigned decodeEvenBit(ArithDecoder& coder, int context) {
  uint32_t split = splitAt(coder.splitTable, coder.row, context);
  uint32_t code = uint32_t(coder.window >> 48);
  unsigned bit = code >= split ? 1u : 0u;
#if defined(__x86_64__) && defined(__GNUC__)
  uint64_t windowIfOne = coder.window - (uint64_t(split) << 48);
  int32_t rangeIfOne = coder.range - int32_t(split);
  // A compare and two conditional moves, the shortest chain from the split to the range;
  // left to itself the compiler makes the choice a branch.
  int32_t range = int32_t(split);
  __asm__("cmpl %[split], %[code]\n\tcmovael %[rangeIfOne], %[range]\n\tcmovaeq %[windowIfOne], %[window]"
          : [range] "+&r"(range), [window] "+&r"(coder.window)
          : [code] "r"(code), [split] "r"(split), [rangeIfOne] "r"(rangeIfOne), [windowIfOne] "r"(windowIfOne)
          : "cc");
  coder.range = range;
#else
  uint64_t taken = 0 - uint64_t(bit);
  coder.window -= (uint64_t(split) << 48) & taken;
  coder.range = int32_t(split + ((uint32_t(coder.range) - 2 * split) & uint32_t(taken)));
#endif
  int shift = renormalise(coder.range, coder.row);
  coder.window <<= shift;
  coder.bitsAhead -= shift;
  if (coder.bitsAhead < 16) refillWindow(coder);
  return bit;
}

// Tops the window up to 40 bits ahead or more while eight payload bytes remain (then at
// most 47 are ahead, so the word fits beside them), or as far as the payload goes.
ZAG5_INLINE void topUpWindow(ArithDecoder& coder) {
  if (coder.end - coder.next >= 8) {
    uint64_t word;
    std::memcpy(&word, coder.next, 8);
    // Bits of the word below the ones counted are the stream's next bits in their places,
    // so a later refill that puts them there again changes nothing.
    coder.window |= __builtin_bswap64(word) >> (16 + coder.bitsAhead);
    int bytes = (47 - coder.bitsAhead) >> 3;
    coder.next += bytes;
    coder.bitsAhead += 8 * bytes;
    return;
  }
  while (coder.bitsAhead <= 40 && coder.next < coder.end) {
    coder.window |= uint64_t(*coder.next++) << (40 - coder.bitsAhead);
    coder.bitsAhead += 8;
  }
}

// Bit i is set where step i of a probe decides 0: where the top 32 bits of the window fall
// short of its threshold. `count` is 8 or 16; the thresholds are aligned.
ZAG5_INLINE uint32_t stepsDecidingZero(uint32_t top, const uint32_t* thresholds, int count) {
#if defined(__SSE2__)
  __m128i w = _mm_set1_epi32(int32_t(top ^ kThresholdBias));
  auto below = [&](int i) { return _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(thresholds + i)), w); };
  __m128i low = _mm_packs_epi32(below(0), below(4));
  __m128i high = count > 8 ? _mm_packs_epi32(below(8), below(12)) : _mm_setzero_si128();
  return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
  uint32_t steps = 0;
  for (int i = 0; i < count; ++i) steps |= uint32_t(top < (thresholds[i] ^ kThresholdBias)) << i;
  return steps;
#endif
}

// The probe of the kind that starts at the coder's row, when the window holds every bit that
// any of its sure endings takes; otherwise null, and the run goes decision by decision.
ZAG5_INLINE const ZeroRunProbe* wholeRun(ArithDecoder& coder, int kind) {
  const ZeroRunProbe* probe = coder.zeroRuns->decoding.probes + kind * kZeroRunRows + (coder.row - 128);
  topUpWindow(coder);
  return probe->widestShift <= coder.bitsAhead ? probe : nullptr;
}

ZAG5_INLINE unsigned decodeZerosOneByOne(ArithDecoder& coder, int base, unsigned limit) {
  unsigned zeros = 0;
  while (zeros < limit && !decodeBit(coder, base + int(zeros))) ++zeros;
  return zeros;
}

// Decodes a run of up to `limit` 0s in contexts from `base` that ends at its first 1, and
// returns the 0s. Step 0 is a decision of its own, whose outcome the branch predictor can
// learn, as most runs end at once; the steps after it are searched all at once.
ZAG5_INLINE unsigned decodeZeroRun(ArithDecoder& coder, const ZeroRunProbe& probe, int base, unsigned limit) {
  uint64_t window = coder.window;
  uint32_t first = (probe.threshold[0] ^ kThresholdBias) >> 16;
  if (uint32_t(window >> 48) >= first) {
    coder.window = window - (uint64_t(first) << 48);
    coder.range -= int32_t(first);
    int shift = renormalise(coder.range, coder.row);
    coder.window <<= shift;
    coder.bitsAhead -= shift;
    if (coder.bitsAhead < 16) refillWindow(coder);
    return 0;
  }
  uint32_t ends = (~stepsDecidingZero(uint32_t(window >> 32), probe.threshold, 8) & 0xFEu) | (1u << limit);
  unsigned zeros = unsigned(__builtin_ctz(ends));
  int shift = probe.totalShift[zeros];
  if (shift == kUnsureEnding) return decodeZerosOneByOne(coder, base, limit);
  // The code value lies below the threshold's bits, as high as the threshold reaches.
  coder.window = (window - (uint64_t(probe.threshold[zeros] ^ kThresholdBias) << 32)) << shift;
  coder.bitsAhead -= shift;
  coder.range = probe.rangeAfter[zeros];
  coder.row = coder.range >> 8;
  if (coder.bitsAhead < 16) refillWindow(coder);
  return zeros;
}

// Takes the 0s among the next `most` (1..16) decisions of context 0 up to the first 1,
// which it leaves to be decoded as usual, and returns how many it took.
ZAG5_INLINE unsigned decodeRepeatedZeros(ArithDecoder& coder, unsigned most) {
  const RepeatedZeros& run = coder.zeroRuns->repeats[coder.row - 128];
  topUpWindow(coder);
  if (run.shiftBefore[run.reach] > coder.bitsAhead) return 0;
  uint64_t window = coder.window;
  // Steps from `reach` on have threshold 0 and end the stretch there.
  uint32_t ends = ~stepsDecidingZero(uint32_t(window >> 32), run.threshold, 16) | (1u << most);
  unsigned zeros = unsigned(__builtin_ctz(ends));
  if (!zeros) return 0;
  coder.window = window << run.shiftBefore[zeros];
  coder.bitsAhead -= run.shiftBefore[zeros];
  coder.range = run.rangeAfter[zeros];
  coder.row = coder.range >> 8;
  if (coder.bitsAhead < 16) refillWindow(coder);
  return zeros;
}

ZAG5_INLINE unsigned decodeUnary(ArithDecoder& coder, int base, unsigned limit) {
  int kind = zeroRunKind(base, limit);
  if (kind >= 0)
    if (const ZeroRunProbe* probe = wholeRun(coder, kind)) return decodeZeroRun(coder, *probe, base, limit);
  return decodeZerosOneByOne(coder, base, limit);
}

ZAG5_INLINE unsigned decodeNumberByDecisions(ArithDecoder& coder, int base) {
  unsigned k = decodeUnary(coder, base, kZeroRunLongest);
  if (k == 8) return 255;
  unsigned suffix = 0;
  for (unsigned j = 0; j < k; ++j) suffix |= decodeEvenBit(coder, base + 8 + int(j)) << j;
  return (1u << k) - 1 + suffix;
}

// The most window bits a leaf takes: its last decision starts at most 16 bits down.
constexpr int32_t kWidestLeafShift = 31;

// A whole number of `kind` in one step (see number_leaves.h), when its leaf is one the search
// vouches for and the window holds every bit the leaf takes; otherwise false, and the coder
// stands where it stood.
template <LeafSearch S>
ZAG5_INLINE bool decodeWholeNumber(ArithDecoder& coder, int kind, unsigned& value) {
  const NumberLeaves& leaves = coder.zeroRuns->decoding.numbers[kind * kLeafRows + (coder.row - 128)];
  // Every step leaves 16 bits or more ahead (or the payload's end, past which all are 0), so
  // the top 32 bits are there before the top-up, which then stays off the search's path.
  uint32_t top = uint32_t(coder.window >> 32);
  topUpWindow(coder);
  if (coder.bitsAhead < kWidestLeafShift) return false;
  uint64_t window = coder.window;
  unsigned slot = leafSlot<S>(top, leaves.lowerEnd);
  uint32_t leaf = leaves.leaf[slot];
  uint32_t lowerEnd = leaves.lowerEnd[slot] ^ kLeafBias;
  int shift = int(leaf >> 8 & 0xFF);
  if (shift == int(kFallbackShift)) return false;
  // The value 0 lies above the first split, whose lower end is the split itself; its range
  // is the rest of the whole range. Worked out beside the table's, and chosen by a select:
  // whether a number is 0 is as good as random. Below the value 0's slot the rest is larger.
  int32_t rest = coder.range - int32_t(lowerEnd >> 16);
  int32_t restRow;
  int restShift = renormalise(rest, restRow);
  int32_t range = selectBelow(leaf, 0x10000u, rest, int32_t(leaf >> 16));
  shift = selectBelow(leaf, 0x10000u, restShift, shift);
  coder.window = (window - (uint64_t(lowerEnd) << 32)) << shift;
  coder.bitsAhead -= shift;
  coder.range = range;
  coder.row = range >> 8;
  if (coder.bitsAhead < 16) refillWindow(coder);
  value = leaf & 0xFF;
  return true;
}

template <LeafSearch S = kBuiltLeafSearch>
ZAG5_INLINE unsigned decodeNumber(ArithDecoder& coder, int base) {
  int kind = numberKind(base);
  unsigned value;
  if (kind >= 0) {
    if (coder.zeroRuns->decoding.zeroFirst[kind]) {
      uint32_t split = splitAt(coder.splitTable, coder.row, base);
      if (uint32_t(coder.window >> 48) >= split) {
        coder.window -= uint64_t(split) << 48;
        coder.range -= int32_t(split);
        int shift = renormalise(coder.range, coder.row);
        coder.window <<= shift;
        coder.bitsAhead -= shift;
        if (coder.bitsAhead < 16) refillWindow(coder);
        return 0;
      }
    }
    if (decodeWholeNumber<S>(coder, kind, value)) return value;
    if (buildMissingLeaves(coder.zeroRuns, coder.splitTable, kind, coder.row) && decodeWholeNumber<S>(coder, kind, value))
      return value;
  }
  return decodeNumberByDecisions(coder, base);
}

// The decoder of a row step built for one search; its numbers go by that search.
template <LeafSearch S>
struct SearchingDecoder : ArithDecoder {};
template <LeafSearch S>
ZAG5_INLINE unsigned decodeNumber(SearchingDecoder<S>& coder, int base) {
  return decodeNumber<S>(static_cast<ArithDecoder&>(coder), base);
}

// ---------------------------------------------------------------------------------------
// Encoder, coding pass

// `bits` holds `low` in its lowest 16 bits and, above them, the `bitCount` newest bits of
// the output that are not yet in the image. These end with the held-back zero and the
// pending ones of the row-step form (the Z5SS state's pendingZero and pendingOnes), so that
// adding a split to `low` carries through the pending ones into the held-back zero by
// itself, and renormalising is one shift. Output bits above the lowest zero can no longer
// change and are written out two bytes at a time.
//
// A run of pending ones too long for `bits` is kept as [held bit][one 1] there, with
// `extraOnes` more ones (or, after a carry, zeros) standing just behind the held bit,
// which has `heldOffset` output bits above it.
struct ArithEncoder {
  uint64_t bits;
  int32_t bitCount;
  uint32_t extraOnes;
  int32_t heldOffset;
  BitWriter writer;
  const uint16_t* splitTable;
  ZeroRunTables* zeroRuns;   // the whole numbers' rows are built as they are met
  int32_t range;
  int32_t row;   // range / 256
};

// Output bits kept before two bytes are written; with a shift of up to 15 and `low` they fit.
constexpr int32_t kSettleAt = 32;

void startEncoder(CodecContext* ctx);
void fetchCoderState(CodecContext* ctx, ArithEncoder& coder);
// Writes out every bit that is final and puts the rest in the row-step form.
void storeCoderState(CodecContext* ctx, ArithEncoder& coder);
// After the last decision of the coding pass.
void flushEncoder(ArithEncoder& coder);

// The rare paths work on a copy and hand it back, so that the row step's coder never has
// its address taken and stays in registers.
// Two bytes written one by one, growing the image when a byte reaches its end.
BitWriter writePairSlowly(BitWriter writer, uint32_t pair);
// Writes the bits that are final whatever the accumulator holds.
ArithEncoder withBitsSettled(ArithEncoder coder);

ZAG5_INLINE void settleBits(ArithEncoder& coder) {
  // Two bytes at a time, so that the bits below them nearly always hold a zero.
  int lowestZero = __builtin_ctzll(~(coder.bits >> 16) | (uint64_t(1) << 47));
  if (coder.extraOnes || lowestZero >= coder.bitCount - 16) {
    coder = withBitsSettled(coder);
    return;
  }
  coder.bitCount -= 16;
  uint32_t pair = uint32_t(coder.bits >> (16 + coder.bitCount));
  BitWriter& w = coder.writer;
  // The writer never stands on the image's end: both bytes may go only where a byte stays
  // behind them; otherwise they go one by one, growing the image as the bit writer does.
  if (w.end - w.pos > 2) {
    w.pos[0] = uint8_t(pair >> 8);
    w.pos[1] = uint8_t(pair);
    w.pos += 2;
  } else {
    w = writePairSlowly(w, pair);
  }
}

ZAG5_INLINE void encodeBit(ArithEncoder& coder, unsigned bit, int context) {
  uint32_t split = splitAt(coder.splitTable, coder.row, context);
  // Selects, not branches: the bit is as hard to guess here as in the decoder.
  uint32_t one = 0u - uint32_t(bit != 0);
  coder.bits += split & one;
  // A select the compiler makes a cmov: one step on the chain from range to range.
  coder.range = bit ? coder.range - int32_t(split) : int32_t(split);
  int shift = renormalise(coder.range, coder.row);
  coder.bits <<= shift;
  coder.bitCount += shift;
  if (coder.bitCount >= kSettleAt) settleBits(coder);
}

// ---------------------------------------------------------------------------------------
// Encoder, counting pass: the same decisions, only counted.

struct DecisionCounter {
  uint32_t* zeroCounts;
  uint32_t* oneCounts;
};

void fetchCoderState(CodecContext* ctx, DecisionCounter& counter);

ZAG5_INLINE void encodeBit(DecisionCounter& counter, unsigned bit, int context) {
  // Two adds rather than a choice of array, which would be a branch on the bit.
  uint32_t one = bit ? 1u : 0u;
  counter.oneCounts[context] += one;
  counter.zeroCounts[context] += one ^ 1u;
}

// ---------------------------------------------------------------------------------------
// The two binarisations, for either pass.

// Unary: `count` 0s in contexts base.., then a 1 unless the limit is reached.
template <typename Sink>
ZAG5_INLINE void encodeUnary(Sink& sink, unsigned count, int base, unsigned limit) {
  unsigned decisions = count + (count < limit ? 1 : 0);
  for (unsigned i = 0; i < decisions; ++i) encodeBit(sink, i == count ? 1u : 0u, base + int(i));
}

// The number code of `value` (see decodeNumber) as the decisions' bits, first in bit 0: k 0s,
// a 1, then the k suffix bits; 255 is eight 0s.
struct NumberCode {
  unsigned k;
  unsigned decisions;
  uint32_t bits;
};
ZAG5_INLINE NumberCode numberCode(uint8_t value) {
  if (value == 255) return {8, 8, 0};
  // k with 2^k - 1 <= value <= 2^(k+1) - 2.
  unsigned k = unsigned(31 - __builtin_clz(unsigned(value) + 1));
  uint32_t suffix = value - ((1u << k) - 1);
  return {k, 2 * k + 1, (1u << k) | suffix << (k + 1)};
}
// Decision i of a number code: the prefix in contexts base + i, the suffix from base + 8.
ZAG5_INLINE int numberContext(int base, unsigned k, unsigned i) { return base + int(i <= k ? i : i + 7 - k); }

// The prefix is the unary code of k with limit 8 (255 is eight 0s and nothing more); the
// suffix has the same length k, which the branch predictor learns.
template <typename Sink>
ZAG5_INLINE void encodeNumber(Sink& sink, uint8_t value, int base) {
  NumberCode code = numberCode(value);
  encodeUnary(sink, code.k, base, kZeroRunLongest);
  if (value == 255) return;
  uint32_t suffix = code.bits >> (code.k + 1);
  for (unsigned j = 0; j < code.k; ++j) encodeBit(sink, (suffix >> j) & 1u, base + 8 + int(j));
}

// The coding pass settles a whole run in one step when the bits its ending shifts in fit in
// `bits`; ending 0 shifts by at most 15.
ZAG5_INLINE const ZeroRun* wholeRun(const ArithEncoder& coder, int kind, unsigned zeros) {
  const ZeroRun* run = coder.zeroRuns->encoding.runs + kind * kZeroRunRows + (coder.row - 128);
  int shift = zeros ? run->shiftBefore[zeros] + run->shiftOfOne[zeros] : 15;
  return coder.bitCount + shift <= 47 ? run : nullptr;
}

// `zeros` 0s and then a 1, or only 0s when `zeros` is the run's limit.
ZAG5_INLINE void encodeZeroRun(ArithEncoder& coder, const ZeroRun& run, unsigned zeros) {
  int32_t first = coder.range - int32_t(run.split[0]);
  int32_t firstRow;
  int firstShift = renormalise(first, firstRow);
  int32_t range = zeros ? int32_t(run.rangeAfter[zeros]) : first;
  int oneShift = zeros ? int(run.shiftOfOne[zeros]) : firstShift;
  int before = run.shiftBefore[zeros];
  coder.bits = ((coder.bits << before) + run.split[zeros]) << oneShift;
  coder.bitCount += before + oneShift;
  coder.range = range;
  coder.row = range >> 8;
  if (coder.bitCount >= kSettleAt) settleBits(coder);
}

// `count` (1..16) 0s in context 0.
ZAG5_INLINE void encodeRepeatedZeros(ArithEncoder& coder, unsigned count) {
  const RepeatedZeros& run = coder.zeroRuns->repeats[coder.row - 128];
  if (coder.bitCount + run.shiftBefore[count] > 47) {
    for (unsigned i = 0; i < count; ++i) encodeBit(coder, 0, kRepeatContext);
    return;
  }
  coder.bits <<= run.shiftBefore[count];
  coder.bitCount += run.shiftBefore[count];
  coder.range = run.rangeAfter[count];
  coder.row = coder.range >> 8;
  if (coder.bitCount >= kSettleAt) settleBits(coder);
}

ZAG5_INLINE void encodeUnary(ArithEncoder& coder, unsigned count, int base, unsigned limit) {
  int kind = zeroRunKind(base, limit);
  if (kind >= 0)
    if (const ZeroRun* run = wholeRun(coder, kind, count)) return encodeZeroRun(coder, *run, count);
  encodeUnary<ArithEncoder>(coder, count, base, limit);
}

// A value of 0 to 30 of `kind` in one step, from the place its leaf has (see number_leaves.h),
// when it has one and its bits fit in `bits`; otherwise false, and nothing is coded. The
// sum of the splits that the decisions would add, each at its own shift, is the leaf's
// lower end, shifted as the whole number shifts.
ZAG5_INLINE bool encodeWholeNumber(ArithEncoder& coder, int kind, unsigned value) {
  if (value >= kLeafValues) return false;
  const NumberPlace& place = coder.zeroRuns->encoding.numbers[kind * kLeafRows + (coder.row - 128)].value[value];
  int shift = place.shift;
  if (shift == int(kFallbackShift)) return false;
  // The value 0 takes the rest of the whole range above the first split.
  int32_t rest = coder.range - int32_t(place.lowerEnd >> 16);
  int32_t restRow;
  int restShift = renormalise(rest, restRow);
  int32_t range = selectBelow(value, 1, rest, place.rangeAfter);
  shift = selectBelow(value, 1, restShift, shift);
  if (coder.bitCount + shift > 47) return false;
  coder.bits = (coder.bits << shift) + ((uint64_t(place.lowerEnd) << shift) >> 16);
  coder.bitCount += shift;
  coder.range = range;
  coder.row = range >> 8;
  if (coder.bitCount >= kSettleAt) settleBits(coder);
  return true;
}

ZAG5_INLINE void encodeNumber(ArithEncoder& coder, uint8_t value, int base) {
  int kind = numberKind(base);
  if (kind >= 0) {
    if (encodeWholeNumber(coder, kind, value)) return;
    if (value < kLeafValues && buildMissingPlaces(coder.zeroRuns, coder.splitTable, kind, coder.row) &&
        encodeWholeNumber(coder, kind, value))
      return;
  }
  encodeNumber<ArithEncoder>(coder, value, base);
}

// P0 of one context from its counts, after halving the zero count below 0x8000.
uint16_t estimateZeroProbability(uint32_t zeros, uint32_t ones);
// Turns the counts into the probability header, writes it at the payload start, builds the
// split table and starts the coding pass's registers.
void finishCountingPass(CodecContext* ctx);
