#include "codec/blocks/number_leaves.h"

#include "codec/blocks/arith_coder.h"

namespace {
constexpr int kBases[kNumberKinds] = {kCacheIndexBase, kGreenBase, kRedBase, kBlueBase};

// Where a walk down the number's decisions stands: the range, the bits renormalisation has
// taken since the number's start and the lower end of the stretch still open.
struct Walk {
  int32_t range;
  int32_t shift;
  uint32_t lowerEnd;
};

struct LeafList {
  NumberLeaves* out;
  int count;
  void add(uint32_t lowerEnd, uint32_t leaf) {
    out->lowerEnd[count] = lowerEnd ^ kLeafBias;
    out->leaf[count] = leaf;
    ++count;
  }
};

uint32_t leafWord(unsigned value, int32_t shift, int32_t range) { return value | uint32_t(shift) << 8 | uint32_t(range) << 16; }

// One decision at `walk` in `context`: the walk below its split (the 0) and above it (the 1).
void decide(const uint16_t* splitTable, const Walk& walk, int context, Walk& zero, Walk& one) {
  uint32_t split = splitAt(splitTable, walk.range >> 8, context);
  int32_t row;
  zero = {int32_t(split), walk.shift, walk.lowerEnd};
  zero.shift += renormalise(zero.range, row);
  one = {walk.range - int32_t(split), walk.shift, walk.lowerEnd + (split << (16 - walk.shift))};
  one.shift += renormalise(one.range, row);
}

// The suffix of a number with k prefix 0s, `taken` of its bits decided as `bits`.
void addSuffix(const uint16_t* splitTable, LeafList& list, int base, unsigned k, unsigned taken, unsigned bits,
               const Walk& walk) {
  if (taken == k) {
    list.add(walk.lowerEnd, leafWord((1u << k) - 1 + bits, walk.shift, walk.range));
    return;
  }
  if (walk.shift > 16) {
    list.add(walk.lowerEnd, leafWord(0, kFallbackShift, 0));
    return;
  }
  Walk zero, one;
  decide(splitTable, walk, base + 8 + int(taken), zero, one);
  addSuffix(splitTable, list, base, k, taken + 1, bits, zero);
  addSuffix(splitTable, list, base, k, taken + 1, bits | 1u << taken, one);
}

// The numbers whose prefix has `zeros` 0s so far, lowest code values first.
void addPrefix(const uint16_t* splitTable, LeafList& list, int base, unsigned zeros, const Walk& walk) {
  if (zeros > unsigned(kLeafPrefixes) || walk.shift > 16) {
    list.add(walk.lowerEnd, leafWord(0, kFallbackShift, 0));
    return;
  }
  Walk zero, one;
  decide(splitTable, walk, base + int(zeros), zero, one);
  addPrefix(splitTable, list, base, zeros + 1, zero);
  addSuffix(splitTable, list, base, zeros, 0, 0, one);
}

void buildLeaves(const uint16_t* splitTable, int base, int32_t row, NumberLeaves* out) {
  LeafList list{out, 0};
  uint32_t first = splitAt(splitTable, row, base);
  Walk below{int32_t(first), 0, 0};
  int32_t unusedRow;
  below.shift = renormalise(below.range, unusedRow);
  addPrefix(splitTable, list, base, 1, below);
  // The value 0 fills the slots left over too: a damaged stream's code value may reach past
  // the range, and every window top from the first split on reads as the value 0.
  while (list.count < kLeafSlots) list.add(first << 16, leafWord(0, 0, 0));
}
}

void buildLeavesRow(const uint16_t* splitTable, int kind, int32_t row, NumberLeaves* out) {
  buildLeaves(splitTable, kBases[kind], row, out);
}

void buildPlacesRow(const uint16_t* splitTable, int kind, int32_t row, NumberPlaces* out) {
  NumberLeaves leaves;
  buildLeaves(splitTable, kBases[kind], row, &leaves);
  for (NumberPlace& place : out->value) place = {0, 0, uint8_t(kFallbackShift), 0};
  for (int slot = 0; slot < kLeafSlots; ++slot) {
    uint32_t leaf = leaves.leaf[slot];
    if ((leaf >> 8 & 0xFF) == kFallbackShift) continue;
    out->value[leaf & 0xFF] = {leaves.lowerEnd[slot] ^ kLeafBias, uint16_t(leaf >> 16), uint8_t(leaf >> 8), 0};
  }
}
