#include "codec/blocks/zero_runs.h"

#include "codec/blocks/arith_coder.h"

namespace {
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
  int widest = 15;
  for (int i = 0; i < kind.limit; ++i) {
    uint32_t split = splitAt(splitTable, row, kind.base + i);
    run.split[i] = uint16_t(split);
    run.shiftBefore[i] = uint8_t(shift);
    if (i > 0) {
      int32_t one = range - int32_t(split);
      int32_t oneRow;
      int oneShift = renormalise(one, oneRow);
      run.rangeAfter[i] = uint16_t(one);
      run.shiftOfOne[i] = uint8_t(oneShift);
      if (shift + oneShift > widest) widest = shift + oneShift;
    }
    range = int32_t(split);
    shift += renormalise(range, row);
  }
  run.split[kind.limit] = 0;
  run.rangeAfter[kind.limit] = uint16_t(range);
  run.shiftBefore[kind.limit] = uint8_t(shift);
  run.shiftOfOne[kind.limit] = 0;
  run.widestShift = uint8_t(shift > widest ? shift : widest);
  return run;
}

constexpr bool kindsInOrder() {
  for (int kind = 0; kind < kZeroRunKinds; ++kind)
    if (zeroRunKind(kKinds[kind].base, unsigned(kKinds[kind].limit)) != kind) return false;
  return true;
}
static_assert(kindsInOrder(), "the table's kinds are the ones zeroRunKind names");
}

void buildZeroRuns(const uint16_t* splitTable, ZeroRun* runs) {
  for (int kind = 0; kind < kZeroRunKinds; ++kind)
    for (int row = 0; row < kZeroRunRows; ++row)
      runs[kind * kZeroRunRows + row] = runFrom(splitTable, kKinds[kind], 128 + row);
  RepeatedZeros* repeats = reinterpret_cast<RepeatedZeros*>(runs + kZeroRunKinds * kZeroRunRows);
  for (int startRow = 0; startRow < kZeroRunRows; ++startRow) {
    RepeatedZeros repeat{};
    int32_t row = 128 + startRow;
    int shift = 0;
    for (int i = 0; i < kRepeatLongest; ++i) {
      uint32_t split = splitAt(splitTable, row, kRepeatContext);
      repeat.split[i] = uint16_t(split);
      repeat.shiftBefore[i] = uint8_t(shift);
      int32_t range = int32_t(split);
      shift += renormalise(range, row);
      repeat.rangeAfter[i + 1] = uint16_t(range);
    }
    repeat.shiftBefore[kRepeatLongest] = uint8_t(shift);
    repeats[startRow] = repeat;
  }
}
