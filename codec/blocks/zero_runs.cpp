/*
 * Works out from a block's split table what whole runs of 0s do to the coder's range, so that a
 * run can be settled by lookup. The encoder's records come from stepping through each run; the
 * decoder's probes are derived from those same records, which keeps both sides' ranges and shifts
 * equal. The two sets share a union, so a table holds one or the other, while the repeated 0s lie
 * outside it and are built for both. The main builders leave the whole numbers unbuilt; the late
 * builders fill them a row at a time, after the main builder of their own half.
 */
#include "codec/blocks/zero_runs.h"

#include "codec/blocks/arith_coder.h"

#include <cstring>

namespace {
// A limit can't exceed kZeroRunLongest, as the run records have no entries past that ending.
struct RunKind {
  int base;
  int limit;
};
constexpr RunKind kKinds[kZeroRunKinds] = {
    {kCacheIndexBase, kZeroRunLongest}, {kGreenBase, kZeroRunLongest},       {kRedBase, kZeroRunLongest},
    {kBlueBase, kZeroRunLongest},       {kChainBase, int(kChainLimit)},      {kChainBase + 6, int(kChainLimit)},
    {kChainBase + 12, int(kChainLimit)}, {kChainBase + 18, int(kChainLimit)}, {kChainBase + 24, int(kChainLimit)},
    {kChainBase + 30, int(kChainLimit)}};

ZeroRun runFrom(const uint16_t* splitTable, const RunKind& kind, int32_t startRow) {
  ZeroRun run{};
  int32_t row = startRow;
  int32_t range = 0;   // before step i, once i > 0
  int shift = 0;
  for (int i = 0; i < kind.limit; ++i) {
    uint32_t split = splitAt(splitTable, row, kind.base + i);
    run.split[i] = uint16_t(split);
    run.shiftBefore[i] = uint8_t(shift);
    // At step 0 only the row is known, not the exact range, so what a 1 leaves there can't be
    // tabled and entry 0 stays 0.
    if (i > 0) {
      int32_t one = range - int32_t(split);
      int32_t oneRow;
      int oneShift = renormalise(one, oneRow);
      run.rangeAfter[i] = uint16_t(one);
      run.shiftOfOne[i] = uint8_t(oneShift);
    }
    // This comes after the 1's case, which needs the range from before the step.
    range = int32_t(split);
    shift += renormalise(range, row);
  }
  run.split[kind.limit] = 0;
  run.rangeAfter[kind.limit] = uint16_t(range);
  run.shiftBefore[kind.limit] = uint8_t(shift);
  run.shiftOfOne[kind.limit] = 0;
  return run;
}

// Builders index by table position and callers by zeroRunKind, so the two must agree: base
// kChainBase + 12 with limit 5 gives 4 + 12 / 6 = 6, its place in the table.
constexpr bool kindsInOrder() {
  for (int kind = 0; kind < kZeroRunKinds; ++kind)
    if (zeroRunKind(kKinds[kind].base, unsigned(kKinds[kind].limit)) != kind) return false;
  return true;
}
static_assert(kindsInOrder(), "the table's kinds are the ones zeroRunKind names");

// The decoder's view of the same run.
ZeroRunProbe probeFrom(const ZeroRun& run, const RunKind& kind) {
  // Steps 0 .. searchable - 1 can be decided from the window's top 32 bits.
  int searchable = 1;
  while (searchable < kind.limit && run.shiftBefore[searchable] <= 16) ++searchable;
  ZeroRunProbe probe{};
  int widest = 0;
  for (int i = 0; i <= kZeroRunLongest; ++i) {
    // With 3 bits shifted out before step i, the split is compared 13 bits up. The test on i also
    // keeps the shift count from going negative.
    uint32_t threshold = i < searchable ? uint32_t(run.split[i]) << (16 - run.shiftBefore[i]) : 0u;
    probe.threshold[i] = threshold ^ kThresholdBias;
    if (i == 0 || i > kind.limit) continue;
    // Ending `searchable` is where the search stops undecided, unless every step was decided.
    bool sure = i < searchable || (i == kind.limit && searchable == kind.limit);
    int total = run.shiftBefore[i] + run.shiftOfOne[i];
    probe.rangeAfter[i] = run.rangeAfter[i];
    // With limit 5 and searchable 3, endings 1 and 2 are sure and 3 to 5 are not; with searchable
    // 5, ending 5 is sure too.
    probe.totalShift[i] = sure ? uint8_t(total) : kUnsureEnding;
    if (sure && total > widest) widest = total;
  }
  probe.widestShift = uint8_t(widest);
  return probe;
}

RepeatedZeros repeatFrom(const uint16_t* splitTable, int32_t startRow) {
  RepeatedZeros repeat{};
  int32_t row = startRow;
  int shift = 0;
  int reach = kRepeatLongest;
  for (int i = 0; i < kRepeatLongest; ++i) {
    uint32_t split = splitAt(splitTable, row, kRepeatContext);
    // Keeps the first step whose shift passes 16; the shift never shrinks, so every later step is
    // out of reach as well.
    if (shift > 16 && reach == kRepeatLongest) reach = i;
    repeat.threshold[i] = (i < reach ? split << (16 - shift) : 0u) ^ kThresholdBias;
    repeat.shiftBefore[i] = uint8_t(shift);
    int32_t range = int32_t(split);
    shift += renormalise(range, row);
    repeat.rangeAfter[i + 1] = uint16_t(range);
  }
  repeat.shiftBefore[kRepeatLongest] = uint8_t(shift);
  repeat.reach = uint8_t(reach);
  return repeat;
}

void buildRepeats(const uint16_t* splitTable, ZeroRunTables* tables) {
  for (int row = 0; row < kZeroRunRows; ++row) tables->repeats[row] = repeatFrom(splitTable, 128 + row);
}
}

void buildZeroRuns(const uint16_t* splitTable, ZeroRunTables* tables) {
  for (int kind = 0; kind < kZeroRunKinds; ++kind)
    for (int row = 0; row < kZeroRunRows; ++row)
      tables->encoding.runs[kind * kZeroRunRows + row] = runFrom(splitTable, kKinds[kind], 128 + row);
  for (NumberPlaces& row : tables->encoding.numbers)
    for (NumberPlace& place : row.value) place.shift = uint8_t(kFallbackShift);
  // A flag left set would make buildMissingPlaces skip its row, which would then fall back for the
  // whole block.
  std::memset(tables->encoding.numbersBuilt, 0, sizeof tables->encoding.numbersBuilt);
  buildRepeats(splitTable, tables);
}

void buildZeroRunProbes(const uint16_t* splitTable, ZeroRunTables* tables) {
  for (int kind = 0; kind < kZeroRunKinds; ++kind)
    for (int row = 0; row < kZeroRunRows; ++row)
      tables->decoding.probes[kind * kZeroRunRows + row] = probeFrom(runFrom(splitTable, kKinds[kind], 128 + row), kKinds[kind]);
  // Whatever slot a search finds falls back; slot 0's lower end of 0 keeps it in the row.
  for (NumberLeaves& row : tables->decoding.numbers) {
    row.lowerEnd[0] = kLeafBias;
    for (uint32_t& leaf : row.leaf) leaf = kFallbackShift << 8;
  }
  std::memset(tables->decoding.numbersBuilt, 0, sizeof tables->decoding.numbersBuilt);
  // The split at the widest range is P0 of the number's first context, within a 256th.
  for (int kind = 0; kind < kNumberKinds; ++kind)
    tables->decoding.zeroFirst[kind] = splitAt(splitTable, 255, kKinds[kind].base) < kFullRange / 4;
  buildRepeats(splitTable, tables);
}

// The row must be at least 128, since both the flag and the leaves are indexed from there.
bool buildMissingLeaves(ZeroRunTables* tables, const uint16_t* splitTable, int kind, int32_t row) {
  uint8_t& built = tables->decoding.numbersBuilt[kind * kLeafRows + (row - 128)];
  if (built) return false;
  buildLeavesRow(splitTable, kind, row, tables->decoding.numbers + kind * kLeafRows + (row - 128));
  built = 1;
  return true;
}

bool buildMissingPlaces(ZeroRunTables* tables, const uint16_t* splitTable, int kind, int32_t row) {
  uint8_t& built = tables->encoding.numbersBuilt[kind * kLeafRows + (row - 128)];
  if (built) return false;
  buildPlacesRow(splitTable, kind, row, tables->encoding.numbers + kind * kLeafRows + (row - 128));
  built = 1;
  return true;
}
