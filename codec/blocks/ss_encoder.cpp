/*
 * Codes a picture in two passes over the same row step. The counting pass gathers how often each
 * context meets a 0 or a 1, and the coding pass then writes the decisions through the arithmetic
 * coder. beginCodingPass has to run between them and endSsEncoding after the last coded row;
 * registers and tallies wait in the context between calls.
 */
#include "codec/blocks/ss_encoder.h"

#include "codec/blocks/ss_encoder_row.h"

#include <cstring>

namespace {
ss::PassCounter fetchPassCounter(CodecContext* ctx) {
  ss::PassCounter counter{};
  fetchCoderState(ctx, counter.decisions);
  counter.numberTallies = ctx->ss.tallies;
  // The three tally areas lie back to back in one buffer, so these offsets must add up to
  // kTallyWords, the size startSsEncoding clears.
  counter.chainTallies = counter.numberTallies + ss::kNumberCodes * 256;
  counter.pixelTallies = counter.chainTallies + ss::kChainKinds * int(kChainLimit + 1);
  return counter;
}

// Each tallied code adds its decisions, as often as it was coded; the tallies return to 0.
void addTalliedCodes(ss::PassCounter& counter) {
  const int bases[ss::kNumberCodes] = {kCacheIndexBase, kGreenBase, kRedBase, kBlueBase};
  const DecisionCounter& d = counter.decisions;
  for (int slot = 0; slot < ss::kNumberCodes; ++slot) {
    uint32_t* tallies = counter.numberTallies + slot * 256;
    for (uint32_t value = 0; value < 256; ++value) {
      uint32_t times = tallies[value];
      if (!times) continue;
      tallies[value] = 0;
      NumberCode code = numberCode(uint8_t(value));
      for (unsigned i = 0; i < code.decisions; ++i)
        ((code.bits >> i) & 1u ? d.oneCounts : d.zeroCounts)[numberContext(bases[slot], code.k, i)] += times;
    }
  }
  for (int k = 0; k < ss::kChainKinds; ++k) {
    for (unsigned n = 0; n <= kChainLimit; ++n) {
      uint32_t& times = counter.chainTallies[k * int(kChainLimit + 1) + int(n)];
      // A step is unary: n = 2 adds a 0 at offsets 0 and 1 and a 1 at offset 2. Step kChainLimit
      // needs no closing 1.
      for (unsigned i = 0; i < n; ++i) d.zeroCounts[chainBase(k) + int(i)] += times;
      if (n < kChainLimit) d.oneCounts[chainBase(k) + int(n)] += times;
      times = 0;
    }
  }
  for (int set = 0; set < ss::kPixelTallySets; ++set) {
    uint32_t* tallies = counter.pixelTallies + set * ss::kNeighbourContexts * 2;
    for (int context = 0; context < ss::kNeighbourContexts; ++context) {
      d.zeroCounts[context] += tallies[2 * context];
      d.oneCounts[context] += tallies[2 * context + 1];
      tallies[2 * context] = tallies[2 * context + 1] = 0;
    }
  }
}
}

void startSsEncoding(CodecContext* ctx) {
  startEncoder(ctx);
  ctx->ss.hitContext = kHitAfterExplicitContext;
  std::memset(ctx->ss.tallies, 0, ss::kTallyWords * sizeof(uint32_t));
}

void encodeSsRow(CodecContext* ctx) {
  if (ctx->passMode == kCountingPass) {
    ss::PassCounter counter = fetchPassCounter(ctx);
    encodeRowSteps(ctx, counter);
    if (ctx->rowsDone >= ctx->height) addTalliedCodes(counter);
    return;
  }
  ArithEncoder coder;
  fetchCoderState(ctx, coder);
  encodeRowSteps(ctx, coder);
  storeCoderState(ctx, coder);
}

void beginCodingPass(CodecContext* ctx) {
  // Tallies that a counting pass left behind; none when its last row was coded here.
  ss::PassCounter counter = fetchPassCounter(ctx);
  // Must precede finishCountingPass, which would otherwise work from incomplete counts.
  addTalliedCodes(counter);
  finishCountingPass(ctx);
  PrepareSaveRows(ctx);
  // The coding pass restarts from the counting pass's opening state, or its decisions would no
  // longer match the counts.
  ctx->rowsDone = 0;
  ctx->currentColour = 0;
  ctx->ss.hitContext = kHitAfterExplicitContext;
}

void endSsEncoding(CodecContext* ctx) {
  ArithEncoder coder;
  fetchCoderState(ctx, coder);
  flushEncoder(coder);
  storeCoderState(ctx, coder);
}
