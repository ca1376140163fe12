// Z5SF: runs of unchanged pixels, a per-bucket colour cache, and chain steps that carry a
// colour edge into the next row. Each part of the decoder sits next to the encoder part it
// mirrors; both sides must make the same choices in the same order. The row steps keep their
// bit position in a 64-bit register, read a code by peeking at several bits at once and pass
// over plain runs a word of flags at a time; the tests code the same stream one bit at a time
// and hold the two to the same bytes and pixels.
#include "codec/blocks/sf_codec.h"

#include "codec/bit_io_fast.h"
#include "codec/blocks/sf_codes.h"
#include "codec/rows.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace sf;

static_assert(sizeof(SfState{}.bucketFront) == kSfBucketCount, "one ring front for each bucket");

namespace {

// ---- Counts -------------------------------------------------------------------------

// A count whose code is not wholly among the bits at hand, or one of more one-bits than any
// real count has. It works on a copy of the reader and hands it back, so that the row step's
// reader never has its address taken and stays in registers.
struct LongCount {
  FastBitReader reader;
  uint32_t value;
};
[[gnu::noinline]] LongCount readLongCount(FastBitReader r) {
  refillBits(r);
  uint32_t top = peekBits(r, 32);
  if (top == 0xFFFFFFFFu) {
    skipBits(r, kMaxCountPrefix + 1);
    return {r, kHugeCount};
  }
  unsigned k = static_cast<unsigned>(__builtin_clz(~top));
  skipBits(r, k + 1);
  if (k == 0) return {r, 0};
  if (r.count < k) refillBits(r);
  uint32_t value = (uint32_t(1) << k) + takeBits(r, k) - 1;
  return {r, value};
}

[[gnu::always_inline]] inline uint32_t readCount(FastBitReader& r) {
  // k one-bits, a 0 and k bits: taken as one field of 2k + 1 bits when they are all there.
  // Bits beyond `count` cannot fake a short code: k is only trusted when 2k + 1 fits.
  unsigned k = static_cast<unsigned>(__builtin_clzll(~r.bits | 1));
  unsigned length = 2 * k + 1;
  if (length > r.count) {
    LongCount c = readLongCount(r);
    r = c.reader;
    return c.value;
  }
  uint64_t code = r.bits >> (64 - length);
  skipBits(r, length);
  uint32_t low = (uint32_t(1) << k) - 1;
  return low + (static_cast<uint32_t>(code) & low);
}

[[gnu::always_inline]] inline void writeCount(FastBitWriter& w, uint32_t v) {
  uint64_t m = uint64_t(v) + 1;
  unsigned k = 63 - static_cast<unsigned>(__builtin_clzll(m));
  uint32_t field = static_cast<uint32_t>(m - (uint64_t(1) << k));
  makeRoom(w);
  if (k < 32) {
    putBits(w, k + 1, ((uint32_t(1) << k) - 1) << 1);
  } else {
    putBits(w, k, 0xFFFFFFFFu);
    makeRoom(w);
    putBits(w, 1, 0);
  }
  if (k) {
    makeRoom(w);
    putBits(w, k, field);
  }
}

// ---- Runs ---------------------------------------------------------------------------

struct DecoderRun {
  uint32_t runLength;
  int32_t escapeCount;
};

[[gnu::always_inline]] inline void readRun(FastBitReader& r, DecoderRun& run) {
  uint32_t v = readCount(r);
  if (v == kEscapeCount)
    run.escapeCount = static_cast<int32_t>(kEscapeCount);
  else if (v > kEscapeCount)
    run.runLength = v - 1;
  else
    run.runLength = v;
}

void writeRun(FastBitWriter& w, uint32_t runLength) {
  writeCount(w, runLength >= kEscapeCount ? runLength + 1 : runLength);
}

// ---- Flag scans ---------------------------------------------------------------------

// The first column from x below `limit` whose flag is not 0, or `limit`.
inline int32_t nextFlagged(const int8_t* flags, int32_t x, int32_t limit) {
  while (limit - x >= 8) {
    uint64_t word;
    std::memcpy(&word, flags + x, 8);
    if (word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return x + static_cast<int32_t>(__builtin_ctzll(word) >> 3);
#else
      break;
#endif
    }
    x += 8;
  }
  while (x < limit && flags[x] == 0) ++x;
  return x;
}

// Eight columns from x (x + 8 within the row): col goes to every unclaimed pixel among them,
// and the result is how many come before the first claimed one (8 when none is). Pixels past
// the run's end take col too; they are written again when the scan reaches them.
inline uint32_t fillUnclaimed8(PixelWord* current, const int8_t* flags, int32_t x, PixelWord col) {
#if defined(__SSE2__)
  __m128i claims = _mm_cmplt_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags + x)), _mm_setzero_si128());
  __m128i words = _mm_unpacklo_epi8(claims, claims);
  __m128i keepLow = _mm_unpacklo_epi16(words, words), keepHigh = _mm_unpackhi_epi16(words, words);
  __m128i colour = _mm_set1_epi32(static_cast<int>(col));
  __m128i* at = reinterpret_cast<__m128i*>(current + x);
  _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keepLow, _mm_loadu_si128(at)), _mm_andnot_si128(keepLow, colour)));
  _mm_storeu_si128(at + 1, _mm_or_si128(_mm_and_si128(keepHigh, _mm_loadu_si128(at + 1)), _mm_andnot_si128(keepHigh, colour)));
  return static_cast<uint32_t>(__builtin_ctz(static_cast<uint32_t>(_mm_movemask_epi8(claims)) | 0x100u));
#else
  uint32_t before = 8;
  for (uint32_t i = 8; i-- > 0;) {
    if (flags[x + i] < 0)
      before = i;
    else
      current[x + i] = col;
  }
  return before;
#endif
}

// ---- Chain steps --------------------------------------------------------------------

constexpr unsigned kChainBits = 4;

// The length of the chain code that starts each 4-bit peek and its target's offset + 2, a
// nibble each, so that decoding a step needs neither a load nor a branch.
struct ChainPeeks {
  uint64_t lengths;
  uint64_t offsets;
};

constexpr ChainPeeks buildChainPeeks() {
  ChainPeeks peeks{0, 0};
  for (unsigned v = 0; v < 16; ++v)
    for (unsigned step = kStepNone; step <= kStepRight2; ++step) {
      const ChainCode& code = kChainCodes[step];
      if (v >> (kChainBits - code.length) != code.bits) continue;
      peeks.lengths |= uint64_t(code.length) << (4 * v);
      peeks.offsets |= uint64_t(kChainStepOffsets[step] + 2) << (4 * v);
    }
  return peeks;
}
constexpr ChainPeeks kChainPeeks = buildChainPeeks();
// "No step" is the one code that starts with a 0.
static_assert(kChainCodes[kStepNone].bits == 0 && kChainCodes[kStepNone].length == 1);

// The rows a chain step reads and writes.
struct DecoderRows {
  PixelWord* current;
  PixelWord* next;
  int8_t* nextFlags;
  uint32_t width;
};

// Whether a step is taken follows the picture, so no branch depends on it: a step that is
// not taken (`taken` 0), or that would leave the block (which a conforming encoder never
// sends), writes to the guard column at `width`, which the row step clears at its end.
// Nothing is read back, so steps do not wait on each other.
inline void claimNext(const DecoderRows& rows, uint32_t t, uint32_t taken, PixelWord col) {
  uint32_t lands = 0u - (taken & (t < rows.width));
  t = (t & lands) | (rows.width & ~lands);
  rows.next[t] = col;
  rows.nextFlags[t] = kClaimed;
}

// Needs kChainBits bits in the reader.
inline void readChainStep(FastBitReader& r, const DecoderRows& rows, int32_t x, PixelWord col) {
  unsigned v = peekBits(r, kChainBits);
  unsigned nibble = 4 * v;
  skipBits(r, static_cast<unsigned>(kChainPeeks.lengths >> nibble) & 15);
  uint32_t t = static_cast<uint32_t>(x) + (static_cast<uint32_t>(kChainPeeks.offsets >> nibble) & 15) - 2;
  claimNext(rows, t, v >> 3, col);
}

// What follows a change pixel's colour: its chain code and the next run's count, looked up
// together from one peek. Each entry holds the two codes' length (0 where they do not both
// fit), the step's target offset + 2, whether a step is taken, and the count.
constexpr unsigned kTailBits = 12;

constexpr uint16_t tailEntry(unsigned v) {
  unsigned step = kStepNone;
  for (unsigned s = kStepNone; s <= kStepRight2; ++s) {
    const ChainCode& code = kChainCodes[s];
    if (v >> (kTailBits - code.length) == code.bits) step = s;
  }
  unsigned used = kChainCodes[step].length;
  unsigned k = 0;
  while (used + k < kTailBits && ((v >> (kTailBits - 1 - used - k)) & 1)) ++k;
  unsigned length = used + 2 * k + 1;
  if (length > kTailBits) return 0;
  unsigned field = (v >> (kTailBits - length)) & ((1u << k) - 1);
  unsigned count = (1u << k) + field - 1;
  return static_cast<uint16_t>(length | unsigned(kChainStepOffsets[step] + 2) << 4 | unsigned(step != kStepNone) << 7 |
                               count << 8);
}

struct TailTable {
  uint16_t entries[1u << kTailBits];
};

constexpr TailTable buildTailTable() {
  TailTable table{};
  for (unsigned v = 0; v < (1u << kTailBits); ++v) table.entries[v] = tailEntry(v);
  return table;
}
constexpr TailTable kTails = buildTailTable();
// A count from the table is a plain run: never the escape, never the value sent one higher.
constexpr bool tailCountsAreRuns() {
  for (uint16_t e : kTails.entries)
    if ((e >> 8) >= kEscapeCount) return false;
  return true;
}
static_assert(tailCountsAreRuns());
// No step and a run of 0.
constexpr uint16_t kZeroTail = kTails.entries[0];

// A row looks for that tail first, before the table, where the row before had no more
// than one change pixel in kZeroTailShare with another tail: the test is cheap and foreseen
// where most pixels change, and a branch the processor guesses wrong where few do.
constexpr uint32_t kZeroTailShare = 8;

struct EncoderRows {
  const PixelWord* current;
  const int8_t* currentFlags;
  const PixelWord* next;
  int8_t* nextFlags;
  int32_t width;
  bool lastRow;
};

// Picks the step for the pixel at x and claims its target in the next row at once.
[[gnu::always_inline]] inline uint8_t chooseChainStep(const EncoderRows& rows, int32_t x) {
  if (rows.lastRow) return kStepNone;
  PixelWord col = rows.current[x];
  const PixelWord* next = rows.next;
  int8_t* nextFlags = rows.nextFlags;
  auto qualifies = [&](int32_t t) { return nextFlags[t] == kChangeFlag && next[t] == col; };
  uint8_t step = kStepNone;
  int32_t t = x;
  if (qualifies(x)) {
    step = kStepDown;
  } else if (x >= 1 && qualifies(x - 1)) {
    step = kStepLeft1, t = x - 1;
  } else if (x + 1 < rows.width && qualifies(x + 1)) {
    step = kStepRight1, t = x + 1;
  } else if (x >= 2 && qualifies(x - 2)) {
    step = kStepLeft2, t = x - 2;
  } else if (x + 2 < rows.width && qualifies(x + 2) &&
             // The flagged pixel of the same colour two to the right carries this edge itself.
             !(rows.currentFlags[x + 2] != 0 && rows.current[x + 2] == col)) {
    step = kStepRight2, t = x + 2;
  } else {
    return kStepNone;
  }
  nextFlags[t] = kClaimed;
  return step;
}

inline void writeStepCode(FastBitWriter& w, uint8_t step) {
  makeRoom(w);
  putBits(w, kChainCodes[step].length, kChainCodes[step].bits);
}

[[gnu::always_inline]] inline void flushChainSteps(FastBitWriter& w, const uint8_t* queue, int32_t& queued) {
  for (int32_t i = 0; i < queued; ++i) writeStepCode(w, queue[i]);
  queued = 0;
}

// ---- Colours ------------------------------------------------------------------------

// A bucket of the cache kept as a ring: entry i is slot (front + i) mod 64, so a new colour
// takes the slot of the dropped entry 63 and becomes entry 0 without moving the others.
struct Bucket {
  PixelWord* slots;
  uint8_t* front;
};

inline PixelWord entryOf(const Bucket& b, uint32_t i) { return b.slots[(*b.front + i) & 63]; }

inline void pushColour(const Bucket& b, PixelWord col) {
  *b.front = static_cast<uint8_t>((*b.front - 1) & 63);
  b.slots[*b.front] = col;
}

// Bit s set where slot s holds col.
inline uint64_t slotsHolding(const PixelWord* slots, PixelWord col) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi32(static_cast<int>(col));
  uint64_t found = 0;
  for (int s = 0; s < kSfBucketEntries; s += 16) {
    const __m128i* p = reinterpret_cast<const __m128i*>(slots + s);
    __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(p), wanted);
    __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(p + 1), wanted);
    __m128i c = _mm_cmpeq_epi32(_mm_loadu_si128(p + 2), wanted);
    __m128i d = _mm_cmpeq_epi32(_mm_loadu_si128(p + 3), wanted);
    __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    found |= uint64_t(static_cast<uint32_t>(_mm_movemask_epi8(bytes))) << s;
  }
  return found;
#else
  uint64_t found = 0;
  for (int s = 0; s < kSfBucketEntries; ++s) found |= uint64_t(slots[s] == col) << s;
  return found;
#endif
}

// The first entry equal to col, or -1.
inline int findColour(const Bucket& b, PixelWord col) {
  uint64_t found = slotsHolding(b.slots, col);
  if (!found) return -1;
  unsigned front = *b.front;
  // Slot order turned into entry order: bit i for entry i.
  uint64_t entries = (found >> front) | (found << ((64 - front) & 63));
  return __builtin_ctzll(entries);
}

// What a depth changes: the bucket, and the literal's width and order of channels. At 15
// bits most colours of a photograph are found in the cache, at 24 bits most are literals,
// and most pixels change, so that a row is scanned pixel by pixel rather than eight flags
// at a time.
struct Depth24 {
  static constexpr unsigned kLiteralBits = 24;
  static constexpr bool kMostlyHits = false;
  static constexpr bool kMostlyChanges = true;
  static uint32_t bucket(PixelWord previous) { return bucketIndex24(previous); }
  static PixelWord fromLiteral(uint32_t v) { return v; }
  static uint32_t toLiteral(PixelWord col) { return col & 0xFFFFFFu; }
};

struct Depth15 {
  static constexpr unsigned kLiteralBits = 15;
  static constexpr bool kMostlyHits = true;
  static constexpr bool kMostlyChanges = false;
  static uint32_t bucket(PixelWord previous) { return bucketIndex15(previous); }
  // Green, red, blue of five bits each.
  static PixelWord fromLiteral(uint32_t v) { return ((v >> 5) & 31) << 19 | (v >> 10) << 11 | (v & 31) << 3; }
  static uint32_t toLiteral(PixelWord col) { return ((col >> 11) & 31) << 10 | ((col >> 19) & 31) << 5 | ((col >> 3) & 31); }
};

struct Cache {
  PixelWord* colours;
  uint8_t* fronts;
};

template <class Depth>
inline Bucket bucketAfter(const Cache& cache, PixelWord previous) {
  uint32_t index = Depth::bucket(previous);
  return Bucket{cache.colours + index * kSfBucketEntries, cache.fronts + index};
}

// Needs 1 + kLiteralBits bits in the reader.
template <class Depth>
inline PixelWord readColour(FastBitReader& r, const Cache& cache, PixelWord previous) {
  Bucket bucket = bucketAfter<Depth>(cache, previous);
  if constexpr (Depth::kMostlyHits) {
    // The entry is loaded before the flag bit is looked at, and a hit stores into a sink.
    bool hit = peekBits(r, 1) != 0;
    unsigned front = *bucket.front;
    PixelWord cached = bucket.slots[(front + peekBits(r, 7)) & 63];
    PixelWord literal = Depth::fromLiteral(peekBits(r, 1 + Depth::kLiteralBits));
    skipBits(r, hit ? 7 : 1 + Depth::kLiteralBits);
    unsigned newFront = (front - !hit) & 63;
    PixelWord sink;
    PixelWord col = hit ? cached : literal;
    *(hit ? &sink : bucket.slots + newFront) = col;
    *bucket.front = static_cast<uint8_t>(newFront);
    return col;
  } else {
    if (peekBits(r, 1)) return entryOf(bucket, takeBits(r, 7) & 63);
    PixelWord col = Depth::fromLiteral(takeBits(r, 1 + Depth::kLiteralBits));
    pushColour(bucket, col);
    return col;
  }
}

template <class Depth>
inline void writeColour(FastBitWriter& w, const Cache& cache, PixelWord previous, PixelWord col) {
  Bucket bucket = bucketAfter<Depth>(cache, previous);
  int i = findColour(bucket, col);
  makeRoom(w);
  if (i >= 0) {
    putBits(w, 7, 64u | static_cast<uint32_t>(i));
    return;
  }
  pushColour(bucket, col);
  putBits(w, 1 + Depth::kLiteralBits, Depth::toLiteral(col));
}

// ---- Row steps ----------------------------------------------------------------------

template <class Depth, bool kZeroTailFirst>
void decodeRowAt(CodecContext* ctx) {
  const int32_t width = ctx->blockWidth;
  FastBitReader r = FetchFastBitReader(ctx);
  // Runs reach 2^32 - 2 for the largest pictures, so they are counted unsigned.
  DecoderRun run{static_cast<uint32_t>(ctx->sf.runLength), ctx->sf.escapeCount};
  const DecoderRows rows{ctx->pixelRows[1], ctx->pixelRows[2], ctx->flagRows[1], static_cast<uint32_t>(width)};
  PixelWord* current = rows.current;
  const int8_t* flags = ctx->flagRows[0];
  const Cache cache{ctx->colourCache, ctx->sf.bucketFront};

  PixelWord col;
  if (ctx->rowsDone == 0) {
    run.escapeCount = 0;
    readRun(r, run);
    col = 0;
  } else {
    col = ctx->pixelRows[0][width - 1];
  }

  // Change pixels of the row, and those of them followed by no step and a run of 0.
  uint32_t changes = 0, zeroTails = 0;
  int32_t x = 0;
  while (x < width) {
    if (run.escapeCount > 0) {
      if (flags[x] < 0) {
        col = current[x];
        ensureBits(r, kChainBits);
        readChainStep(r, rows, x, col);
        if (--run.escapeCount == 0) readRun(r, run);
        ++x;
      } else {
        // Unclaimed pixels in an escape repeat the colour and are not counted.
        int32_t stop = nextFlagged(flags, x, width);
        std::fill(current + x, current + stop, col);
        x = stop;
      }
      continue;
    }
    // A claimed pixel: its colour came down a chain step, and it sends one itself.
    auto takeClaimed = [&] {
      col = current[x];
      ensureBits(r, kChainBits);
      readChainStep(r, rows, x, col);
      ++x;
    };
    // Plain pixels up to the run's end or the next claimed pixel, which the run skips.
    auto fillRun = [&](int32_t from) {
      int32_t limit = x + static_cast<int32_t>(std::min<uint32_t>(run.runLength, static_cast<uint32_t>(width - x)));
      int32_t stop = nextFlagged(flags, from, limit);
      std::fill(current + from, current + stop, col);
      run.runLength -= static_cast<uint32_t>(stop - x);
      x = stop;
    };
    if (Depth::kMostlyChanges || x + 8 > width) {
      if (flags[x] < 0) {
        takeClaimed();
        continue;
      }
      if (run.runLength > 0) {
        // A short run costs less pixel by pixel than as a span.
        if (run.runLength < 8) {
          current[x] = col;
          --run.runLength;
          ++x;
        } else {
          fillRun(x);
        }
        continue;
      }
    } else if (run.runLength != 0 || flags[x] < 0) {
      // Where plain, claimed and change pixels mix, one look at eight flags places the next
      // claimed pixel or the run's end (the change pixel), so that only which comes first
      // is a branch.
      uint32_t toClaimed = fillUnclaimed8(current, flags, x, col);
      if (run.runLength >= toClaimed) {
        if (toClaimed < 8) {
          run.runLength -= toClaimed;
          x += static_cast<int32_t>(toClaimed);
          takeClaimed();
        } else {
          fillRun(x + 8);
        }
        continue;
      }
      x += static_cast<int32_t>(run.runLength);
      run.runLength = 0;
    }
    // The change pixel.
    ensureBits(r, 1 + Depth::kLiteralBits + (kZeroTailFirst ? kChainBits : kTailBits));
    col = readColour<Depth>(r, cache, col);
    current[x] = col;
    ++changes;
    // Where the picture changes at every pixel, the colour is followed by "no step" and a
    // run of 0: two 0 bits.
    if (kZeroTailFirst && peekBits(r, 2) == 0) {
      skipBits(r, 2);
      run.runLength = 0;
      ++zeroTails;
    } else if (ensureBits(r, kZeroTailFirst ? kTailBits : 0); uint32_t tail = kTails.entries[peekBits(r, kTailBits)]) {
      skipBits(r, tail & 15);
      claimNext(rows, static_cast<uint32_t>(x) + ((tail >> 4) & 7) - 2, (tail >> 7) & 1, col);
      run.runLength = tail >> 8;
      zeroTails += tail == kZeroTail;
    } else {
      readChainStep(r, rows, x, col);
      readRun(r, run);
    }
    ++x;
  }

  // The guard column took the steps that landed nowhere.
  rows.next[width] = 0;
  rows.nextFlags[width] = 0;
  if (changes) ctx->sf.zeroTailFirst = zeroTails >= changes - changes / kZeroTailShare;
  ctx->sf.runLength = static_cast<int32_t>(run.runLength);
  ctx->sf.escapeCount = run.escapeCount;
  ctx->currentColour = col;
  StoreFastBitReader(ctx, r);

  EndDecodedRow(ctx, width);
}

template <class Depth>
void encodeRowAt(CodecContext* ctx) {
  const int32_t width = ctx->width;
  FastBitWriter w = FetchFastBitWriter(ctx);
  uint32_t runLength = static_cast<uint32_t>(ctx->sf.runLength);
  int32_t queued = ctx->sf.queueCount;
  uint8_t* queue = ctx->sf.chainQueue;
  PixelWord* current = ctx->pixelRows[1];
  const int8_t* flags = ctx->flagRows[0];
  const Cache cache{ctx->colourCache, ctx->sf.bucketFront};
  const EncoderRows rows{current, flags, ctx->pixelRows[2], ctx->flagRows[1], width, ctx->rowsDone >= ctx->height - 1};

  // The colour writers find the previous colour of column 0 here.
  current[-1] = ctx->pixelRows[0][width - 1];

  int32_t x = 0;
  while (x < width) {
    int8_t flag = flags[x];
    if (flag == 0) {
      int32_t stop = nextFlagged(flags, x, width);
      runLength += static_cast<uint32_t>(stop - x);
      x = stop;
    } else if (flag == kChangeFlag) {
      writeRun(w, runLength);
      flushChainSteps(w, queue, queued);
      runLength = 0;
      writeColour<Depth>(w, cache, current[x - 1], current[x]);
      writeStepCode(w, chooseChainStep(rows, x));
      ++x;
    } else {
      queue[queued++] = chooseChainStep(rows, x);
      if (queued >= kQueueCapacity) {
        writeCount(w, kEscapeCount);
        flushChainSteps(w, queue, queued);
        runLength = 0;
      }
      ++x;
    }
  }

  if (ctx->rowsDone + 1 == ctx->height) {
    writeRun(w, runLength);
    flushChainSteps(w, queue, queued);
  }
  ctx->sf.runLength = static_cast<int32_t>(runLength);
  ctx->sf.queueCount = queued;
  if (width > 0) ctx->currentColour = current[width - 1];
  StoreFastBitWriter(ctx, w);

  EndEncodedRow(ctx);
}

}  // namespace

// ---- Block start --------------------------------------------------------------------

// A block starts with no run and no escape; its first row step reads the first count.
void startSfDecoding(CodecContext* ctx) {
  ctx->sf.runLength = 0;
  ctx->sf.escapeCount = 0;
  ctx->sf.zeroTailFirst = true;
  std::memset(ctx->sf.bucketFront, 0, sizeof ctx->sf.bucketFront);
}

void startSfEncoding(CodecContext* ctx) {
  ctx->sf.runLength = 0;
  ctx->sf.queueCount = 0;
  std::memset(ctx->sf.bucketFront, 0, sizeof ctx->sf.bucketFront);
}

void decodeSfRow(CodecContext* ctx) {
  bool zeroTailFirst = ctx->sf.zeroTailFirst;
  if (ctx->depth == 15)
    zeroTailFirst ? decodeRowAt<Depth15, true>(ctx) : decodeRowAt<Depth15, false>(ctx);
  else
    zeroTailFirst ? decodeRowAt<Depth24, true>(ctx) : decodeRowAt<Depth24, false>(ctx);
}

void encodeSfRow(CodecContext* ctx) {
  if (ctx->depth == 15)
    encodeRowAt<Depth15>(ctx);
  else
    encodeRowAt<Depth24>(ctx);
}
