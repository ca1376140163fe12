// The Z5SS pixel model that decoder and encoder share: contexts, the colour cache with its
// move-to-front rule, the component prediction and fold code, chain steps and neighbour counts.
#pragma once
#include "codec/context.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Contexts of the 128 in the probability header.
constexpr int kHitAfterHitContext = 15;
constexpr int kHitAfterExplicitContext = 16;
constexpr int kCacheIndexBase = 17;
constexpr int kGreenBase = 32;
constexpr int kRedBase = 48;
constexpr int kBlueBase = 64;
constexpr int kChainBase = 80;
constexpr int kChainStride = 6;
constexpr unsigned kChainLimit = 5;

inline int chainBase(int k) { return kChainBase + kChainStride * k; }

// Colour cache: 512 buckets of 32 entries, of which 0..30 are used, most recent first.
constexpr int kSsBucketCount = 512;
constexpr int kSsBucketEntries = 32;
constexpr unsigned kLastCacheIndex = 30;

// The bucket chosen by the pixel above: top three bits of green, then red, then blue.
inline uint32_t bucketIndex(PixelWord above) {
  return ((above >> 13) & 7u) * 64 + ((above >> 21) & 7u) * 8 + ((above >> 5) & 7u);
}
inline PixelWord* bucketFor(PixelWord* cache, PixelWord above) {
  return cache + bucketIndex(above) * kSsBucketEntries;
}
// A hit at entry i moves to the front; the two entries it passes move back.
inline void moveToFront(PixelWord* bucket, unsigned i) {
  PixelWord colour = bucket[i];
  bucket[i] = bucket[i / 2];
  bucket[i / 2] = bucket[0];
  bucket[0] = colour;
}
// A new colour enters at the front; entry 30 drops out.
inline void pushFront(PixelWord* bucket, PixelWord colour) {
#if defined(__SSE2__)
  // All of entries 0 to 29 are read before any is written back one entry on.
  auto at = [bucket](int i) { return reinterpret_cast<__m128i*>(bucket + i); };
  __m128i q0 = _mm_loadu_si128(at(0)), q1 = _mm_loadu_si128(at(4)), q2 = _mm_loadu_si128(at(8));
  __m128i q3 = _mm_loadu_si128(at(12)), q4 = _mm_loadu_si128(at(16)), q5 = _mm_loadu_si128(at(20));
  __m128i q6 = _mm_loadu_si128(at(24)), q7 = _mm_loadl_epi64(at(28));
  _mm_storeu_si128(at(1), q0);
  _mm_storeu_si128(at(5), q1);
  _mm_storeu_si128(at(9), q2);
  _mm_storeu_si128(at(13), q3);
  _mm_storeu_si128(at(17), q4);
  _mm_storeu_si128(at(21), q5);
  _mm_storeu_si128(at(25), q6);
  _mm_storel_epi64(at(29), q7);
#else
  std::memmove(bucket + 1, bucket, kLastCacheIndex * sizeof(PixelWord));
#endif
  bucket[0] = colour;
}

// Component layout of a depth: 8 bits a channel, or 5 bits in the top of each byte.
struct ComponentDepth {
  int max;
  int redShift;
  int greenShift;
  int blueShift;
};
constexpr ComponentDepth kDepth24{255, 16, 8, 0};
constexpr ComponentDepth kDepth15{31, 19, 11, 3};

struct Components {
  int red;
  int green;
  int blue;
};

inline Components splitComponents(PixelWord v, const ComponentDepth& d) {
  return {int((v >> d.redShift) & uint32_t(d.max)), int((v >> d.greenShift) & uint32_t(d.max)),
          int((v >> d.blueShift) & uint32_t(d.max))};
}
inline PixelWord joinComponents(const Components& c, const ComponentDepth& d) {
  return PixelWord(c.red) << d.redShift | PixelWord(c.green) << d.greenShift |
         PixelWord(c.blue) << d.blueShift;
}
// Halved sums of the components of the pixels above and to the left.
inline Components averageComponents(PixelWord above, PixelWord left, const ComponentDepth& d) {
  Components a = splitComponents(above, d), b = splitComponents(left, d);
  return {(a.red + b.red) / 2, (a.green + b.green) / 2, (a.blue + b.blue) / 2};
}
// Red and blue are predicted from their average shifted by green's error.
inline int predictAfterGreen(int average, int green, int averageGreen, int max) {
  int p = average + green - averageGreen;
  return p < 0 ? 0 : p > max ? max : p;
}

// Codes 0, 1, 2, 3, 4 ... stand for p, p + 1, p - 1, p + 2, p - 2 ... until one side of
// 0..max is used up; then they run along the other side only. Written as selects, since
// which case a code falls in is as good as random.
inline int foldDecode(int p, int t, int max) {
  int reach = p < max - p ? p : max - p;
  int step = (t + 1) >> 1;
  // Odd codes step up, even codes step down.
  int down = (t & 1) - 1;
  int near = p + ((step ^ down) - down);
  int far = p < (max + 1) / 2 ? t : max - t;
  return t <= 2 * reach ? near : far;
}
inline int foldEncode(int p, int v, int max) {
  int reach = p < max - p ? p : max - p;
  int d = v - p;
  int distance = d < 0 ? -d : d;
  int near = 2 * distance - (d > 0 ? 1 : 0);
  return distance <= reach ? near : reach + distance;
}
// The fold codes of a new colour's components against their predictions from the pixels
// above and to the left, as the encoder codes them: green, then red and blue.
struct FoldCodes {
  int green;
  int red;
  int blue;
};
inline FoldCodes foldCodesByComponent(PixelWord above, PixelWord left, PixelWord colour, const ComponentDepth& d) {
  Components a = averageComponents(above, left, d);
  Components c = splitComponents(colour, d);
  return {foldEncode(a.green, c.green, d.max), foldEncode(predictAfterGreen(a.red, c.green, a.green, d.max), c.red, d.max),
          foldEncode(predictAfterGreen(a.blue, c.green, a.green, d.max), c.blue, d.max)};
}
inline FoldCodes foldCodes(PixelWord above, PixelWord left, PixelWord colour, const ComponentDepth& d) {
#if defined(__SSE2__)
  // The three components side by side in 16-bit lanes (blue, green, red), the same steps
  // for each: a third of the instructions.
  __m128i zero = _mm_setzero_si128();
  auto lanes = [&](PixelWord v) {
    return _mm_srli_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero), d.blueShift);
  };
  __m128i max = _mm_set1_epi16(int16_t(d.max));
  __m128i value = lanes(colour);
  __m128i average = _mm_srli_epi16(_mm_add_epi16(lanes(above), lanes(left)), 1);
  // Red and blue move by green's error; green is predicted by its average.
  __m128i greenError = _mm_sub_epi16(_mm_shufflelo_epi16(value, 0x55), _mm_shufflelo_epi16(average, 0x55));
  greenError = _mm_and_si128(greenError, _mm_set_epi16(0, 0, 0, 0, 0, -1, 0, -1));
  __m128i p = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(average, greenError), zero), max);
  __m128i reach = _mm_min_epi16(p, _mm_sub_epi16(max, p));
  __m128i difference = _mm_sub_epi16(value, p);
  __m128i distance = _mm_max_epi16(difference, _mm_sub_epi16(zero, difference));
  __m128i near = _mm_add_epi16(_mm_add_epi16(distance, distance), _mm_cmpgt_epi16(difference, zero));
  __m128i beyond = _mm_cmpgt_epi16(distance, reach);
  __m128i code = _mm_or_si128(_mm_and_si128(beyond, _mm_add_epi16(reach, distance)), _mm_andnot_si128(beyond, near));
  return {_mm_extract_epi16(code, 1), _mm_extract_epi16(code, 2), _mm_extract_epi16(code, 0)};
#else
  return foldCodesByComponent(above, left, colour, d);
#endif
}

// foldDecode for 15 bits as [p][t]; built once per process, safe to call from any thread.
using FoldRow = int16_t[32];
const FoldRow* foldTable();

// A change pixel at `column` of the current row adds 1 to the counts of the eight later
// pixels that have it as an earlier neighbour.
inline void addNeighbourCounts(uint8_t* current, uint8_t* next, uint8_t* afterNext, int32_t column) {
  ++current[column + 1];
  ++current[column + 2];
  ++next[column - 1];
  ++next[column];
  ++next[column + 1];
  ++afterNext[column - 1];
  ++afterNext[column];
  ++afterNext[column + 1];
}

// How many columns from x on (at most 16, and not past `columns`) are plain-pixel candidates
// in a flat stretch: no claim or change flag and no change pixel among their neighbours.
// Reads kFlatStretchReach flags and counts from x, whatever the row's end; the work buffer
// leaves room for that behind the flag and count areas.
constexpr int32_t kFlatStretchReach = 16;
inline unsigned flatStretch(const int8_t* flags, const uint8_t* counts, int32_t x, int32_t columns) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first column is the lowest byte");
  uint64_t f[2], c[2];
  static_assert(sizeof f == kFlatStretchReach && sizeof c == kFlatStretchReach);
  std::memcpy(f, flags + x, 16);
  std::memcpy(c, counts + x, 16);
  uint64_t low = f[0] | c[0], high = f[1] | c[1];
  unsigned n = low ? unsigned(__builtin_ctzll(low)) / 8 : 8 + (high ? unsigned(__builtin_ctzll(high)) / 8 : 8);
  uint32_t left = uint32_t(columns - x);
  return n < left ? n : left;
}
