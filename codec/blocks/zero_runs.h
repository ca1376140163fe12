// Runs of decisions that end at their first 1, seen whole: the prefix of a number code (up
// to eight 0s in contexts base..base + 7) and the unary code of a chain step (up to five).
// A 0 leaves the code value as it is and makes the split the new range, so every 0 of such
// a run, and where each way of ending it leaves the range, follows from the range's row at
// the run's start alone. A row step then settles a whole run in one step instead of one
// decision after another: the encoder knows where its run ends, and the decoder finds the
// end by comparing the code value with every split of the run at once.
#pragma once
#include "codec/blocks/number_leaves.h"
#include "codec/blocks/ss_model.h"

#include <cstdint>

constexpr int kZeroRunLongest = 8;

// One run kind from one starting row. Step i is the decision met after i 0s; the outcome
// "i 0s and then a 1" is called ending i, and ending `limit` is the run of 0s only.
// The encoder's record: where each ending leaves its registers.
struct alignas(64) ZeroRun {
  uint16_t split[kZeroRunLongest + 1];         // at step i; 0 at `limit`, where no decision is left
  uint16_t rangeAfter[kZeroRunLongest + 1];    // after ending i, renormalised; ending 0 depends on the whole range
  uint8_t shiftBefore[kZeroRunLongest + 1];    // renormalisation bits of the first i 0s
  uint8_t shiftOfOne[kZeroRunLongest + 1];     // renormalisation bits of the 1 of ending i (0 at `limit`)
};

// The decoder's record finds the ending from the top 32 bits of its window. After i 0s the
// code value stands shiftBefore_i bits further down the window, and those bits above it are
// 0 (each 0 kept the code value below a split that renormalised by as many bits). So step i
// decides 1 exactly when the top 32 bits reach split_i << (16 - shiftBefore_i), as long as
// shiftBefore_i is at most 16. A step beyond that, or beyond the run, has threshold 0 and
// always ends the search; an ending that the search cannot vouch for is marked kUnsureEnding.
constexpr uint32_t kThresholdBias = 0x80000000u;   // thresholds are stored biased, for signed compares
constexpr uint8_t kUnsureEnding = 0xFF;
struct alignas(64) ZeroRunProbe {
  uint32_t threshold[kZeroRunLongest + 1];     // biased by kThresholdBias; entry 8 ends the number code
  uint16_t rangeAfter[kZeroRunLongest + 1];    // after ending i (i >= 1), renormalised
  uint8_t totalShift[kZeroRunLongest + 1];     // the window bits ending i takes, or kUnsureEnding
  uint8_t widestShift;                         // the most any sure ending takes
};

// The kinds: the four number codes, then the chain steps of claim kinds 0 to 5.
constexpr int kZeroRunKinds = 10;
constexpr int kZeroRunRows = 128;

// A flat stretch of a picture is a row of plain pixels with no change pixel near them: 0s
// repeated in context 0. Taken a stretch of up to 16 at a time, from the starting row.
constexpr int kRepeatLongest = 16;
constexpr int kRepeatContext = 0;
struct alignas(64) RepeatedZeros {
  uint32_t threshold[kRepeatLongest];        // as a probe's: biased, 0 from step `reach` on
  uint16_t rangeAfter[kRepeatLongest + 1];   // after i 0s, renormalised (entry 0 unused)
  uint8_t shiftBefore[kRepeatLongest + 1];   // renormalisation bits of i 0s
  uint8_t reach;                             // the steps a probe can decide: shiftBefore at most 16
};
// What the split table gives a block's coder: the runs of every kind by kind and row
// (rows 128..255), as the encoder's records on a save and as the decoder's probes on a load,
// each followed by the whole numbers' places or leaves; then the repeated 0s by row.
// A block's whole numbers are built row by row, when its numbers first start from the row:
// building them all costs as much as decoding a small picture, and a picture of few colours
// meets few rows. Until then a row's every slot and place falls back.
struct EncoderRuns {
  ZeroRun runs[kZeroRunKinds * kZeroRunRows];
  NumberPlaces numbers[kNumberKinds * kLeafRows];
  uint8_t numbersBuilt[kNumberKinds * kLeafRows];
};
struct DecoderRuns {
  ZeroRunProbe probes[kZeroRunKinds * kZeroRunRows];
  NumberLeaves numbers[kNumberKinds * kLeafRows];
  uint8_t numbersBuilt[kNumberKinds * kLeafRows];
  // Kinds whose numbers are 0 three times in four or more in this block (the red and blue of
  // a grey picture): their first decision goes by a branch the predictor learns, which is
  // shorter than the search when it guesses right.
  uint8_t zeroFirst[kNumberKinds];
};
struct ZeroRunTables {
  union {
    EncoderRuns encoding;
    DecoderRuns decoding;
  };
  RepeatedZeros repeats[kZeroRunRows];
};
static_assert(sizeof(ZeroRunProbe) == sizeof(ZeroRun), "a load's probes take the places of a save's runs");
constexpr uint32_t kZeroRunBytes = sizeof(ZeroRunTables);

// The kind of a run in contexts from `base` that stops after `limit` 0s, or -1 for a run
// the model never codes (such runs go one decision at a time).
constexpr int zeroRunKind(int base, unsigned limit) {
  if (limit == kZeroRunLongest)
    return base == kCacheIndexBase ? 0 : base == kGreenBase ? 1 : base == kRedBase ? 2 : base == kBlueBase ? 3 : -1;
  int chain = base - kChainBase;
  if (limit == kChainLimit && chain >= 0 && chain % kChainStride == 0 && chain / kChainStride < 6)
    return 4 + chain / kChainStride;
  return -1;
}

// From the split table (by context, 128 rows each) to every kind's runs and the repeated 0s:
// the encoder's records, or the decoder's probes and leaves.
void buildZeroRuns(const uint16_t* splitTable, ZeroRunTables* tables);
void buildZeroRunProbes(const uint16_t* splitTable, ZeroRunTables* tables);

// Builds the whole numbers of `kind` from `row` (128..255) if the block has not yet, and
// says whether it did. Out of line and by value: the row steps call it on their rare path.
bool buildMissingLeaves(ZeroRunTables* tables, const uint16_t* splitTable, int kind, int32_t row);
bool buildMissingPlaces(ZeroRunTables* tables, const uint16_t* splitTable, int kind, int32_t row);
