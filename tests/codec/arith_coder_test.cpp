// The Z5SS arithmetic coder bit for bit: probability header, split table, decision coding
// with its carries, flush, and the unary and number codes.
#include "codec/blocks/arith_coder.h"
#include "codec/context.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;
using Script = std::function<void(ArithEncoder&)>;

struct Decision {
  int context;
  unsigned bit;
};

// Bits from the start of a buffer to a reader's or writer's position.
uint64_t bitsBefore(const uint8_t* start, const uint8_t* pos, uint8_t mask) {
  int used = 0;
  for (uint8_t m = 0x80; m != mask; m >>= 1) ++used;
  return uint64_t(pos - start) * 8 + uint64_t(used);
}

// An encoder over a private output buffer, with the tables of the save pipeline's work buffer.
struct EncoderBench {
  Bytes out;
  uint32_t zeros[kContextCount] = {};
  uint32_t ones[kContextCount] = {};
  uint16_t probabilities[kContextCount] = {};
  std::vector<uint16_t> split = std::vector<uint16_t>(kSplitTableEntries);
  ArithEncoder coder{};

  explicit EncoderBench(size_t capacity = 1 << 16) : out(capacity) {
    coder.writer = BitWriter{out.data(), out.data() + out.size(), 0x80, false, nullptr};
    coder.zeroProbabilities = probabilities;
    coder.splitTable = split.data();
    coder.zeroCounts = zeros;
    coder.oneCounts = ones;
    coder.passMode = kCountingPass;
    startEncoder(coder);
  }
  void beginCoding() {
    finishCountingPass(coder);
    coder.passMode = kCodingPass;
  }
  // Everything written so far, the partly written last byte counted whole.
  Bytes payload() const {
    size_t used = size_t(coder.writer.pos - out.data()) + (coder.writer.mask != 0x80 ? 1 : 0);
    return Bytes(out.begin(), out.begin() + long(used));
  }
  uint64_t bitsWritten() const { return bitsBefore(out.data(), coder.writer.pos, coder.writer.mask); }
  // Both passes over one script, as the save pipeline runs them.
  Bytes encode(const Script& script) {
    script(coder);
    beginCoding();
    script(coder);
    flushEncoder(coder);
    return payload();
  }
};

struct DecoderBench {
  Bytes in;
  uint16_t probabilities[kContextCount] = {};
  std::vector<uint16_t> split = std::vector<uint16_t>(kSplitTableEntries);
  ArithDecoder coder{};

  explicit DecoderBench(Bytes bytes) : in(std::move(bytes)) {
    coder.reader = BitReader{in.data(), in.data() + in.size(), 0x80, false};
    coder.zeroProbabilities = probabilities;
    coder.splitTable = split.data();
    startDecoder(coder);
  }
  uint64_t bitsRead() const { return bitsBefore(in.data(), coder.reader.pos, coder.reader.mask); }
};

Script playDecisions(const std::vector<Decision>& decisions) {
  return [&decisions](ArithEncoder& e) {
    for (const Decision& d : decisions) encodeBit(e, d.bit, d.context);
  };
}

// Decisions in all contexts, with per-context odds from never 1 to always 1.
std::vector<Decision> randomDecisions(uint32_t seed, size_t count) {
  std::mt19937 rng(seed);
  std::vector<int> oddsOfOne(kContextCount);
  for (int& odds : oddsOfOne) {
    int pick = int(rng() % 6);
    odds = pick == 0 ? 0 : pick == 1 ? 1000 : int(rng() % 1001);
  }
  std::vector<Decision> decisions(count);
  for (Decision& d : decisions) {
    // A few contexts get most of the decisions, as in a real picture.
    d.context = rng() % 4 ? int(rng() % 8) : int(rng() % kContextCount);
    d.bit = int(rng() % 1000) < oddsOfOne[size_t(d.context)] ? 1u : 0u;
  }
  return decisions;
}

// The decisions of one number or unary code as text over its contexts: '0', '1' or '-'.
std::string codedPattern(const EncoderBench& bench, int base, int contexts) {
  std::string pattern;
  for (int i = 0; i < contexts; ++i) {
    uint32_t z = bench.zeros[base + i], o = bench.ones[base + i];
    EXPECT_LE(z + o, 1u) << "context " << base + i << " used twice";
    pattern += z ? '0' : o ? '1' : '-';
  }
  return pattern;
}
}

TEST(ProbabilityEstimate, HalvesTheZeroCountBelowHalfAndScales) {
  struct Case {
    uint32_t zeros, ones;
    uint16_t expected;
  };
  const Case cases[] = {
      {0, 0, 0xFFFF},              // no decision
      {9, 0, 0xFFFF},              // only 0s
      {0, 7, 0x0000},              // only 1s
      {0x10000, 1, 0xFFFF},        // both halve to 0x4000
      {1, 1, 0x8000},
      {3, 1, 0xC000},
      {1, 2, 0x5555},
      {0x7FFF, 1, 0xFFFE},
      {0x8001, 1, 0xFFFC},         // 0x4000 of 0x4001 after one halving
      {5, 0x100000, 0x0000},       // the one count alone is never halved
  };
  for (const Case& c : cases)
    EXPECT_EQ(estimateZeroProbability(c.zeros, c.ones), c.expected) << c.zeros << " zeros, " << c.ones << " ones";
}

TEST(ProbabilityEstimate, FinishCountingPassWritesTheHeaderBigEndianAndBuildsTheSplits) {
  EncoderBench bench;
  bench.zeros[0] = 1, bench.ones[0] = 1;
  bench.ones[3] = 7;
  bench.zeros[127] = 3, bench.ones[127] = 1;
  bench.beginCoding();
  Bytes header = bench.payload();
  ASSERT_EQ(header.size(), kProbabilityHeaderBytes);
  for (int c = 0; c < kContextCount; ++c) {
    uint16_t expected = c == 0 ? 0x8000 : c == 3 ? 0x0000 : c == 127 ? 0xC000 : 0xFFFF;
    EXPECT_EQ(header[size_t(2 * c)], expected >> 8) << c;
    EXPECT_EQ(header[size_t(2 * c + 1)], expected & 0xFF) << c;
    EXPECT_EQ(bench.probabilities[c], expected) << c;
  }
  for (int row = 0; row < kSplitRows; ++row) EXPECT_EQ(bench.split[size_t(row * kContextCount + 3)], 1) << row;
  // The coding pass starts afresh behind the header.
  EXPECT_EQ(bench.coder.writer.mask, 0x80);
  EXPECT_EQ(bench.coder.range, 0xFFFF);
  EXPECT_EQ(bench.coder.low, 0u);
  EXPECT_EQ(bench.coder.pendingOnes, 0);
  EXPECT_EQ(bench.coder.pendingZero, 0u);
}

TEST(SplitTable, HalfProbabilityAtTheRangeEnds) {
  std::vector<uint16_t> probabilities(kContextCount, 0xFFFF);
  probabilities[5] = 0x8000;
  std::vector<uint16_t> split(kSplitTableEntries);
  buildSplitTable(probabilities.data(), split.data());
  EXPECT_EQ(splitFor(split.data(), 0xFFFF, 5), 255 * 128);
  for (int32_t range = 0x8000; range < 0x8100; ++range) EXPECT_EQ(splitFor(split.data(), range, 5), 128 * 128) << range;
  EXPECT_EQ(splitFor(split.data(), 0x8100, 5), 129 * 128);
  // Neither part of the interval is ever empty, whatever the probability.
  for (uint32_t p0 : {0u, 1u, 0x7FFFu, 0xFFFEu, 0xFFFFu}) {
    probabilities[0] = uint16_t(p0);
    buildSplitTable(probabilities.data(), split.data());
    for (int32_t range = 0x8000; range <= 0xFFFF; range += 0xFF) {
      uint16_t s = splitFor(split.data(), range, 0);
      EXPECT_GE(s, 1);
      EXPECT_GE(range - s, 1);
    }
  }
}

TEST(EncodedBytes, WorkedExamples) {
  struct Case {
    const char* name;
    uint32_t zeros, ones;   // the counts that give P0[0]
    std::vector<unsigned> bits;
    Bytes expected;
  };
  const Case cases[] = {
      // The fourth decision carries into a pending 1.
      {"half", 1, 1, {1, 0, 0, 1}, {0x8F, 0x80, 0x00}},
      {"three quarters", 3, 1, {1, 1, 1, 1, 1, 1, 1, 1}, {0xFF, 0xFD, 0xEC, 0x00}},
  };
  for (const Case& c : cases) {
    EncoderBench bench;
    bench.zeros[0] = c.zeros;
    bench.ones[0] = c.ones;
    bench.beginCoding();
    for (unsigned bit : c.bits) encodeBit(bench.coder, bit, 0);
    flushEncoder(bench.coder);
    Bytes payload = bench.payload();
    ASSERT_EQ(payload.size(), kProbabilityHeaderBytes + c.expected.size()) << c.name;
    EXPECT_EQ(Bytes(payload.begin() + kProbabilityHeaderBytes, payload.end()), c.expected) << c.name;

    DecoderBench decoder(payload);
    for (unsigned bit : c.bits) EXPECT_EQ(decodeBit(decoder.coder, 0), bit) << c.name;
    EXPECT_FALSE(decoder.coder.reader.overrun) << c.name;
  }
}

TEST(EncodedBytes, CountingPassCountsAndWritesNothing) {
  EncoderBench bench;
  for (unsigned bit : {1u, 0u, 0u, 1u, 1u}) encodeBit(bench.coder, bit, 42);
  EXPECT_EQ(bench.zeros[42], 2u);
  EXPECT_EQ(bench.ones[42], 3u);
  EXPECT_EQ(bench.coder.writer.pos, bench.out.data());
  EXPECT_EQ(bench.coder.range, 0xFFFF);
  EXPECT_EQ(bench.coder.low, 0u);
}

TEST(EncodedBytes, RandomDecisionsRoundTripAndTheDecoderReadsExactlyWhatWasWritten) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::vector<Decision> decisions = randomDecisions(seed, 200 + seed * 150);
    EncoderBench bench;
    Bytes payload = bench.encode(playDecisions(decisions));
    DecoderBench decoder(payload);
    for (size_t i = 0; i < decisions.size(); ++i)
      ASSERT_EQ(decodeBit(decoder.coder, decisions[i].context), decisions[i].bit) << "seed " << seed << " decision " << i;
    EXPECT_FALSE(decoder.coder.reader.overrun) << seed;
    EXPECT_EQ(decoder.bitsRead(), bench.bitsWritten()) << seed;
    // The unwritten low bits of the last byte are 0.
    if (bench.coder.writer.mask != 0x80) {
      EXPECT_EQ(payload.back() & (bench.coder.writer.mask * 2 - 1), 0) << seed;
    }
  }
}

TEST(EncodedBytes, RegistersSurviveAStoreAndLoadBetweenEveryDecision) {
  std::vector<Decision> decisions = randomDecisions(77, 3000);
  EncoderBench whole;
  Bytes expected = whole.encode(playDecisions(decisions));

  // The same run, with the coder put away in a context and taken out again around every
  // decision, as row steps do.
  EncoderBench bench;
  CodecContext ctx{};
  ctx.bytePos = bench.out.data();
  ctx.dataEnd = bench.out.data() + bench.out.size();
  ctx.bitMask = 0x80;
  ctx.zeroCounts = bench.zeros;
  ctx.oneCounts = bench.ones;
  ctx.zeroProbabilities = bench.probabilities;
  ctx.splitTable = bench.split.data();
  auto stepwise = [&](const std::function<void(ArithEncoder&)>& step) {
    ArithEncoder coder;
    loadCoderState(&ctx, coder);
    step(coder);
    storeCoderState(&ctx, coder);
  };
  stepwise([](ArithEncoder& e) { startEncoder(e); });
  for (uint8_t pass : {uint8_t(kCountingPass), uint8_t(kCodingPass)}) {
    ctx.passMode = pass;
    if (pass == kCodingPass) stepwise([](ArithEncoder& e) { finishCountingPass(e); });
    for (const Decision& d : decisions) stepwise([&d](ArithEncoder& e) { encodeBit(e, d.bit, d.context); });
  }
  stepwise([](ArithEncoder& e) { flushEncoder(e); });
  size_t used = size_t(ctx.bytePos - bench.out.data()) + (ctx.bitMask != 0x80 ? 1 : 0);
  EXPECT_EQ(Bytes(bench.out.begin(), bench.out.begin() + long(used)), expected);

  Bytes in = expected;
  CodecContext dctx{};
  uint16_t probabilities[kContextCount];
  std::vector<uint16_t> split(kSplitTableEntries);
  dctx.bytePos = in.data();
  dctx.dataEnd = in.data() + in.size();
  dctx.bitMask = 0x80;
  dctx.zeroProbabilities = probabilities;
  dctx.splitTable = split.data();
  ArithDecoder d;
  loadCoderState(&dctx, d);
  startDecoder(d);
  storeCoderState(&dctx, d);
  for (size_t i = 0; i < decisions.size(); ++i) {
    loadCoderState(&dctx, d);
    ASSERT_EQ(decodeBit(d, decisions[i].context), decisions[i].bit) << i;
    storeCoderState(&dctx, d);
  }
  EXPECT_FALSE(dctx.streamOverrun);
}

TEST(NumberCode, DecisionsPerValue) {
  struct Case {
    uint8_t value;
    const char* prefix;   // contexts base .. base + 7
    const char* suffix;   // contexts base + 8 .. base + 14
  };
  const Case cases[] = {
      {0, "1-------", "-------"},   {1, "01------", "0------"},   {2, "01------", "1------"},
      {5, "001-----", "01-----"},   {6, "001-----", "11-----"},   {7, "0001----", "000----"},
      {30, "00001---", "1111---"},  {31, "000001--", "00000--"},  {126, "0000001-", "111111-"},
      {127, "00000001", "0000000"}, {254, "00000001", "1111111"}, {255, "00000000", "-------"},
  };
  for (const Case& c : cases) {
    EncoderBench bench;
    encodeNumber(bench.coder, c.value, 17);
    EXPECT_EQ(codedPattern(bench, 17, 15), std::string(c.prefix) + c.suffix) << int(c.value);
    EXPECT_EQ(codedPattern(bench, 17 + 15, 1), "-") << "nothing beyond base + 14";
  }
}

TEST(UnaryCode, DecisionsPerCount) {
  const char* expected[] = {"1----", "01---", "001--", "0001-", "00001", "00000"};
  for (unsigned n = 0; n <= 5; ++n) {
    EncoderBench bench;
    encodeUnary(bench.coder, n, 92, 5);
    EXPECT_EQ(codedPattern(bench, 92, 6), std::string(expected[n]) + "-") << n;
  }
}

TEST(NumberCode, EveryValueAndCountRoundTrips) {
  auto script = [](ArithEncoder& e) {
    for (unsigned v = 0; v <= 255; ++v) {
      encodeNumber(e, uint8_t(v), 32);
      encodeUnary(e, v % 6, 80, 5);
    }
  };
  EncoderBench bench;
  Bytes payload = bench.encode(script);
  DecoderBench decoder(payload);
  for (unsigned v = 0; v <= 255; ++v) {
    EXPECT_EQ(decodeNumber(decoder.coder, 32), v);
    EXPECT_EQ(decodeUnary(decoder.coder, 80, 5), v % 6);
  }
  EXPECT_FALSE(decoder.coder.reader.overrun);
}

TEST(DamagedStreams, DecoderStaysInsideShortOrGarbageBytes) {
  std::mt19937 rng(5);
  for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(255), size_t(300), size_t(1000)}) {
    for (int fill = 0; fill < 3; ++fill) {
      Bytes bytes(size);
      for (uint8_t& b : bytes) b = fill == 0 ? 0x00 : fill == 1 ? 0xFF : uint8_t(rng());
      // An exact-size heap copy, so that a read past it is caught by the sanitizers.
      DecoderBench decoder(bytes);
      for (int i = 0; i < 20000; ++i) {
        int context = int(rng() % kContextCount);
        decodeBit(decoder.coder, context);
        ASSERT_GE(decoder.coder.range, kHalfRange);
        ASSERT_LE(decoder.coder.range, kFullRange);
      }
      EXPECT_LE(decoder.coder.reader.pos, decoder.in.data() + decoder.in.size());
      EXPECT_TRUE(decoder.coder.reader.overrun) << size;
    }
  }
}

TEST(DamagedStreams, EncoderOutputThatCannotGrowStaysInsideTheImage) {
  // No owner to grow the image: the writer must flag the failure and stay in its bytes.
  EncoderBench bench(300);
  for (int i = 0; i < 100; ++i) encodeBit(bench.coder, 0, 9);
  bench.beginCoding();
  for (int i = 0; i < 5000; ++i) encodeBit(bench.coder, 1, 9);
  flushEncoder(bench.coder);
  EXPECT_TRUE(bench.coder.writer.failed);
  EXPECT_GE(bench.coder.writer.pos, bench.out.data());
  EXPECT_LT(bench.coder.writer.pos, bench.out.data() + bench.out.size());
}
