// A number code seen whole. Below a number's first split the code value only ever meets
// splits that follow from the range's row at the number's start, so every way the number
// can end (a leaf: its value, where it leaves the range, the bits it takes) covers a fixed
// stretch of the window's top 32 bits, exact wherever the leaf's decisions start at most
// 16 bits down. Above the first split lies the value 0, whose range after depends on the
// whole range. The decoder takes a whole number in one step by finding the stretch the
// window falls in among the sorted lower ends: one search instead of 1 + 2k decisions.
#pragma once
#include "codec/blocks/ss_model.h"

#include <cstdint>

// Leaves for prefixes of up to kLeafPrefixes 0s (values 0 to 30): 30 leaves, the value 0 and
// one stretch below them for the longer numbers fill kLeafSlots. More levels would double
// the table, which then no longer stays in the first-level cache.
constexpr int kLeafPrefixes = 4;
constexpr int kLeafSlots = 32;
constexpr int kNumberKinds = 4;   // the cache index, green, red and blue
constexpr int kLeafRows = 128;

// The leaf word: value in bits 0-7, the bits it takes in 8-15, its range after in 16-31.
// A range of 0 marks the value 0 (its range is worked out from the whole range); a shift
// of kFallbackShift marks a stretch the search cannot vouch for (a longer number, or one
// whose decisions start too far down the window): it goes decision by decision.
constexpr uint32_t kFallbackShift = 0xFF;

// Slot i covers the window tops from lowerEnd[i] up to lowerEnd[i + 1]; lowerEnd[0] is 0,
// and the value 0 takes the last slot and any left over. Lower ends are stored biased by
// 0x80000000, for signed vector compares.
struct alignas(64) NumberLeaves {
  uint32_t lowerEnd[kLeafSlots];
  uint32_t leaf[kLeafSlots];
};
constexpr uint32_t kLeafBias = 0x80000000u;

// The encoder's view of the same leaves, by value: where the value's stretch starts, the
// bits it takes and its range after (shift kFallbackShift where the value has no leaf; the
// value 0's range and shift depend on the whole range and are worked out as the decoder does).
struct NumberPlace {
  uint32_t lowerEnd;   // not biased
  uint16_t rangeAfter;
  uint8_t shift;
  uint8_t unused;
};
constexpr unsigned kLeafValues = 31;
struct alignas(64) NumberPlaces {
  NumberPlace value[kLeafSlots];
};

// Numbers in contexts from `base`: the kind, or -1 for bases the model never codes.
constexpr int numberKind(int base) {
  return base == kCacheIndexBase ? 0 : base == kGreenBase ? 1 : base == kRedBase ? 2 : base == kBlueBase ? 3 : -1;
}

// The leaves, or the places, of one kind from one starting row (128..255).
void buildLeavesRow(const uint16_t* splitTable, int kind, int32_t row, NumberLeaves* out);
void buildPlacesRow(const uint16_t* splitTable, int kind, int32_t row, NumberPlaces* out);
