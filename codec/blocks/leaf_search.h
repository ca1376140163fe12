// The searches that find a whole number's leaf: the last of 32 sorted lower ends that the
// window top reaches. Which one a build uses is chosen when it is compiled (SSE2, or a
// WebAssembly build's SSE2 on SIMD128, or the general registers) and, for the AVX2 row
// steps, when it runs; every one is kept and tested, since a build may fall back to any.
#pragma once
#include "codec/blocks/number_leaves.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#define ZAG5_AVX2_ROWS 1
#endif

enum class LeafSearch { kScalar, kSse2, kAvx2 };

#if defined(__SSE2__)
constexpr LeafSearch kBuiltLeafSearch = LeafSearch::kSse2;
#else
constexpr LeafSearch kBuiltLeafSearch = LeafSearch::kScalar;
#endif

// Five halvings in general registers: each step a load, a compare and a conditional move.
inline __attribute__((always_inline)) unsigned leafSlotScalar(uint32_t top, const uint32_t* lowerEnd) {
  uint32_t biased = top ^ kLeafBias;
  unsigned slot = 0;
  for (unsigned step = kLeafSlots / 2; step; step >>= 1)
    slot += int32_t(lowerEnd[slot + step]) <= int32_t(biased) ? step : 0;
  return slot;
}

#if defined(__SSE2__)
// All 32 compares at once; the slots above the window top are the ones after it, so the
// first of them, counted from the low bit of the mask, is one past the slot.
inline __attribute__((always_inline)) unsigned leafSlotSse2(uint32_t top, const uint32_t* lowerEnd) {
  __m128i w = _mm_set1_epi32(int32_t(top ^ kLeafBias));
  auto above = [&](int i) { return _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(lowerEnd + i)), w); };
  __m128i low = _mm_packs_epi16(_mm_packs_epi32(above(0), above(4)), _mm_packs_epi32(above(8), above(12)));
  __m128i high = _mm_packs_epi16(_mm_packs_epi32(above(16), above(20)), _mm_packs_epi32(above(24), above(28)));
  uint64_t mask = uint32_t(_mm_movemask_epi8(low)) | uint64_t(uint32_t(_mm_movemask_epi8(high))) << 16 | uint64_t(1) << 32;
  return unsigned(__builtin_ctzll(mask)) - 1;
}
#endif

#if defined(ZAG5_AVX2_ROWS)
// Four compares; the packs mix the lanes' order, which a count does not mind. Inlined only
// into the row steps built for AVX2 (see ss_decoder.cpp).
__attribute__((target("avx2,popcnt"))) inline unsigned leafSlotAvx2(uint32_t top, const uint32_t* lowerEnd) {
  __m256i w = _mm256_set1_epi32(int32_t(top ^ kLeafBias));
  const __m256i* at = reinterpret_cast<const __m256i*>(lowerEnd);
  __m256i above0 = _mm256_cmpgt_epi32(_mm256_load_si256(at), w), above1 = _mm256_cmpgt_epi32(_mm256_load_si256(at + 1), w);
  __m256i above2 = _mm256_cmpgt_epi32(_mm256_load_si256(at + 2), w), above3 = _mm256_cmpgt_epi32(_mm256_load_si256(at + 3), w);
  __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(above0, above1), _mm256_packs_epi32(above2, above3));
  return unsigned(kLeafSlots - 1 - __builtin_popcount(uint32_t(_mm256_movemask_epi8(bytes))));
}
#endif

template <LeafSearch S>
inline __attribute__((always_inline)) unsigned leafSlot(uint32_t top, const uint32_t* lowerEnd) {
#if defined(ZAG5_AVX2_ROWS)
  if constexpr (S == LeafSearch::kAvx2) return leafSlotAvx2(top, lowerEnd);
#endif
#if defined(__SSE2__)
  if constexpr (S != LeafSearch::kScalar) return leafSlotSse2(top, lowerEnd);
#endif
  return leafSlotScalar(top, lowerEnd);
}
