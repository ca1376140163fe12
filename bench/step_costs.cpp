/*
 * Measures what a Z5SS load spends on its serial coder steps. Two raw decision rates come from a
 * generated stream, the clock from a chain of adds, and the step counts from a real load whose row
 * decoder is swapped for a counting one. PrintStepCosts then combines these with load times
 * measured elsewhere into a table and averages over the photographs. The counting load adds up its
 * rows in one file-wide total, so two counting loads must not overlap.
 */
#include "bench/step_costs.h"

#include "bench/figures.h"
#include "bench/picture_set.h"

#include "codec/blocks/ss_decoder_row.h"
#include "codec/driver.h"
#include "codec/run.h"
#include "codec/zag5.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {
// Owns the buffers that ctx points into once makeStream has run. A copy's ctx would still point
// into the original's vectors.
struct EvenOddsStream {
  std::vector<uint8_t> payload;
  std::vector<uint16_t> probabilities = std::vector<uint16_t>(kContextCount);
  std::vector<uint16_t> split = std::vector<uint16_t>(kSplitTableEntries);
  std::vector<ZeroRunTables> runs = std::vector<ZeroRunTables>(1);
  CodecContext ctx{};
};

// Random bytes behind a header of even odds everywhere decode as decisions that are as
// hard to guess as any: no step can be skipped or predicted.
void makeStream(EvenOddsStream& s, size_t decisions) {
  // An even-odds decision uses up one bit, so 1 << 22 decisions need 524,288 bytes; the 64 more
  // are room for reading ahead.
  s.payload.assign(kProbabilityHeaderBytes + decisions / 8 + 64, 0);
  // Each two-byte entry becomes 80 00, half of 65536 when read high byte first.
  for (uint32_t i = 0; i < kProbabilityHeaderBytes; i += 2) s.payload[i] = 0x80;
  // The fixed seed gives the same bytes on each run, so rates can be compared between runs.
  std::mt19937 rng(1);
  for (size_t i = kProbabilityHeaderBytes; i < s.payload.size(); ++i) s.payload[i] = uint8_t(rng());
  s.ctx.ss.zeroProbabilities = s.probabilities.data();
  s.ctx.ss.splitTable = s.split.data();
  s.ctx.ss.zeroRuns = s.runs.data();
  s.ctx.bytePos = s.payload.data();
  s.ctx.dataEnd = s.payload.data() + s.payload.size();
  s.ctx.bitMask = 0x80;
  // Comes last, because the tables, the payload's bounds and the bit mask must be in place before
  // the decoder starts.
  startDecoder(&s.ctx);
}

// The steps of one load, counted by a decoder that hands every operation on to the library's.
struct StepCounter {
  // decodeRowSteps is given this instead of an ArithDecoder, so the overloads below are picked by
  // argument type.
  ArithDecoder coder;
  CoderSteps counted;
};

unsigned decodeBit(StepCounter& s, int context) {
  ++s.counted.steps;
  ++s.counted.decisions;
  return decodeBit(s.coder, context);
}
unsigned decodeUnary(StepCounter& s, int base, unsigned limit) {
  unsigned zeros = decodeUnary(s.coder, base, limit);
  ++s.counted.steps;
  // A run that ends early also read the 1 that ended it: 3 zeros under a limit of 8 are 4
  // decisions, while 8 zeros are just 8.
  s.counted.decisions += zeros + (zeros < limit ? 1 : 0);
  return zeros;
}
unsigned decodeNumber(StepCounter& s, int base) {
  unsigned value;
  // As decodeNumber takes it: whole, once the row's leaves are built.
  int kind = numberKind(base);
  if (decodeWholeNumber<kBuiltLeafSearch>(s.coder, kind, value) ||
      (buildMissingLeaves(s.coder.zeroRuns, s.coder.splitTable, kind, s.coder.row) &&
       decodeWholeNumber<kBuiltLeafSearch>(s.coder, kind, value))) {
    ++s.counted.steps;
  } else {
    value = decodeNumberByDecisions(s.coder, base);
    // One step for the prefix and one for each suffix bit. Value 4 gives 31 - clz(5) = 2 suffix
    // bits, so 3 steps here and 2 * 2 + 1 = 5 decisions below. 255 has no suffix: 1 step, 8
    // decisions.
    s.counted.steps += 1 + (value == 255 ? 0 : unsigned(31 - __builtin_clz(value + 1)));
  }
  unsigned k = value == 255 ? 0 : unsigned(31 - __builtin_clz(value + 1));
  s.counted.decisions += value == 255 ? 8 : 2 * k + 1;
  return value;
}
unsigned takeFlatStretch(StepCounter& s, unsigned most) {
  unsigned zeros = decodeRepeatedZeros(s.coder, most);
  // An empty stretch consumed nothing and so is no step.
  s.counted.steps += zeros ? 1 : 0;
  s.counted.decisions += zeros;
  return zeros;
}

// Kept outside the functions because a row coder receives only the context.
CoderSteps loadCounted;

void countingRow(CodecContext* ctx) {
  StepCounter s{};
  fetchCoderState(ctx, s.coder);
  decodeRowSteps(ctx, s);
  // Hands the coder's position on to the next row; without it that row would decode from the wrong
  // place.
  storeCoderState(ctx, s.coder);
  loadCounted.steps += s.counted.steps;
  loadCounted.decisions += s.counted.decisions;
}

// Decisions per second of one of the coder's decision steps over the stream.
template <typename Step>
double decisionRate(EvenOddsStream& s, size_t decisions, double minTime, Step step) {
  double best = 1e30, total = 0;
  size_t ones = 0;
  for (int pass = 0; pass < 3 || total < minTime; ++pass) {
    ArithDecoder fetched;
    // The state is never stored back, so each pass decodes the same decisions from the start.
    fetchCoderState(&s.ctx, fetched);
    // A local whose address is never taken, as in the row steps: the registers stay registers.
    ArithDecoder coder = fetched;
    // Summing the outcomes gives the loop a result that is used, so the compiler cannot drop it.
    // For 1 << 22 decisions the check below accepts 1,887,436 to 2,306,867 ones, in the last pass.
    ones = 0;
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < decisions; ++i) ones += step(coder);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += seconds;
    best = std::min(best, seconds);
  }
  // About half of them 1s, or the stream was not what it should be.
  if (ones < decisions / 2 * 9 / 10 || ones > decisions / 2 * 11 / 10) std::fprintf(stderr, "odd even-odds stream\n");
  return double(decisions) / best;
}
}

DecisionRates EvenOddsDecisionRates(double minTime) {
  constexpr size_t kDecisions = size_t(1) << 22;
  EvenOddsStream s;
  makeStream(s, kDecisions);
  DecisionRates rates;
  rates.branching = decisionRate(s, kDecisions, minTime, [](ArithDecoder& c) { return decodeBit(c, 0); });
  rates.branchless = decisionRate(s, kDecisions, minTime, [](ArithDecoder& c) { return decodeEvenBit(c, 0); });
  return rates;
}

CoderSteps CountZ5ssSteps(const std::string& path) {
  LoadInfo info{};
  CodecContext* ctx = CreateLoadContext(path.c_str(), &info, kFlagSynchronous, nullptr);
  if (!ctx) return {};
  loadCounted = {};
  while (ctx->state != kStateDone) {
    StepCodec(ctx);
    // The counting coder goes in between steps, when the state says that a row is to be decoded.
    if (ctx->state == kLoadDecodeRow && ctx->blockKind == kBlockZ5SS) ctx->rowCoder = countingRow;
  }
  ReleaseContext(ctx);
  FreeGlobalBlock(info.picture);
  FreeGlobalBlock(info.comment);
  // A failed load gives zeros, not a partial count, and PrintStepCosts leaves out rows with zero
  // steps.
  return info.result == kResultOk ? loadCounted : CoderSteps{};
}

double CoreCyclesPerSecond() {
  constexpr uint64_t kAdds = uint64_t(1) << 27;
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    uint64_t x = 0;
    auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < kAdds; i += 8) {
      // Eight adds, each waiting for the one before: the loop's own work runs beside them.
      for (int j = 0; j < 8; ++j) {
        x += 1;
        // Empty code that claims to change x, so the compiler cannot merge the eight adds into
        // one.
        __asm__ volatile("" : "+r"(x));
      }
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (x != kAdds) std::fprintf(stderr, "odd add chain\n");
  }
  // With one add a cycle, 134,217,728 adds in 0.04 s mean about 3.36 GHz.
  return double(kAdds) / best;
}

void PrintStepCosts(const DecisionRates& rates, double cyclesPerSecond, const std::vector<StepRow>& rows) {
  double decisionsPerSecond = std::max(rates.branching, rates.branchless);
  std::printf("\nZ5SS coder steps (a decision, a run of 0s or a whole number taken at once is one step); core clock\n"
              "%.2f GHz by a chain of adds. An even-odds decision in one context alone: decodeBit %.1f, decodeEvenBit\n"
              "(no branch on the outcome) %.1f M/s. \"at step cost\" is the faster of the two over the steps per pixel:\n"
              "the cost of the current step times the current count of steps, not a limit of the format.\n",
              cyclesPerSecond / 1e9, rates.branching / 1e6, rates.branchless / 1e6);
  std::printf("  %-42s %-8s %7s %8s %7s %9s %10s %9s %8s %8s\n", "picture", "coding", "dec/px", "steps/px", "ns/px",
              "cycles/px", "cyc/step", "step MP/s", "step/png", "now/png");
  std::vector<double> stepRatio[2], nowRatio[2];
  for (const StepRow& r : rows) {
    if (!r.counted.steps) continue;
    double stepsPerPixel = double(r.counted.steps) / r.pixels;
    // At 100 million decisions a second and 0.5 steps a pixel this is 200 megapixels a second.
    double atStepCost = decisionsPerSecond / stepsPerPixel / 1e6;
    double pngSpeed = r.pixels / r.pngDecodeSeconds / 1e6;
    double nowSpeed = r.pixels / r.decodeSeconds / 1e6;
    double cyclesPerPixel = r.decodeSeconds * cyclesPerSecond / r.pixels;
    std::printf("  %-42s %-8s %7.2f %8.2f %7.1f %9.1f %10.1f %9.1f %8.2f %8.2f\n", r.picture.c_str(), r.coding.c_str(),
                double(r.counted.decisions) / r.pixels, stepsPerPixel, 1e3 / nowSpeed, cyclesPerPixel,
                cyclesPerPixel / stepsPerPixel, atStepCost, atStepCost / pngSpeed, nowSpeed / pngSpeed);
    if (!IsPhotograph(r.picture)) continue;
    // Depth is read from the coding's label: "/15" goes to group 1, anything else to the 24-bit
    // group.
    int depth = r.coding.find("/15") != std::string::npos ? 1 : 0;
    stepRatio[depth].push_back(atStepCost / pngSpeed);
    nowRatio[depth].push_back(nowSpeed / pngSpeed);
  }
  for (int depth = 0; depth < 2; ++depth)
    if (!nowRatio[depth].empty())
      std::printf("  photographs, Z5SS/%d: geometric mean against libpng %.2f now, %.2f at the cost of the current step\n",
                  depth ? 15 : 24, GeometricMean(nowRatio[depth]), GeometricMean(stepRatio[depth]));
}
