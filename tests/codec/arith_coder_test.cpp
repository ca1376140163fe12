// The Z5SS arithmetic coder bit for bit: probability header, split table, decision coding
// with its carries, flush, the unary and number codes, and the library's coder against the
// plain bit-at-a-time reference over the same decision streams.
#include "codec/blocks/arith_coder.h"
#include "codec/context.h"
#include "platform/memory.h"
#include "tests/codec/reference_coder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

struct Decision {
  int context;
  unsigned bit;
};
using Decisions = std::vector<Decision>;

// The tables and counters of a run's work buffer, in a context of their own.
struct Workspace {
  uint32_t zeros[kContextCount] = {};
  uint32_t ones[kContextCount] = {};
  uint16_t probabilities[kContextCount] = {};
  std::vector<uint16_t> split = std::vector<uint16_t>(kSplitTableEntries);
  std::vector<ZeroRunTables> runs = std::vector<ZeroRunTables>(1);
  CodecContext ctx{};

  Workspace() {
    ctx.ss.zeroCounts = zeros;
    ctx.ss.oneCounts = ones;
    ctx.ss.zeroProbabilities = probabilities;
    ctx.ss.splitTable = split.data();
    ctx.ss.zeroRuns = runs.data();
    ctx.bitMask = 0x80;
  }
};

// An encoder over a file image of its own, which grows as the save's image does.
struct EncodeSpace : Workspace {
  explicit EncodeSpace(size_t capacity) {
    ctx.dataHandle = BlockAlloc(capacity);
    ctx.data = static_cast<uint8_t*>(BlockLock(ctx.dataHandle));
    ctx.dataEnd = ctx.data + BlockSize(ctx.dataHandle);
    ctx.bytePos = ctx.data;
  }
  ~EncodeSpace() { FreeGlobalBlock(ctx.dataHandle); }
  // Everything written so far, the partly written last byte counted whole.
  Bytes payload() const {
    size_t used = size_t(ctx.bytePos - ctx.data) + (ctx.bitMask != 0x80 ? 1 : 0);
    return Bytes(ctx.data, ctx.data + used);
  }
};

// Which coder runs each row step: the library's, the reference, or the two by turns.
enum class Coder { Fast, Reference, Alternating };

bool fastStep(Coder coder, size_t stepIndex) {
  return coder == Coder::Fast || (coder == Coder::Alternating && stepIndex % 2 == 0);
}

// Both passes and the flush, with the registers put back in the context after every
// `step` decisions, as row steps do. `grownTo` receives the image's final capacity.
Bytes encode(const Decisions& counted, const Decisions& coded, Coder coder, size_t step, size_t capacity = 1 << 16,
             size_t* grownTo = nullptr) {
  EncodeSpace s(capacity);
  startEncoder(&s.ctx);
  DecisionCounter counter;
  fetchCoderState(&s.ctx, counter);
  for (const Decision& d : counted) encodeBit(counter, d.bit, d.context);
  finishCountingPass(&s.ctx);
  s.ctx.passMode = kCodingPass;
  size_t steps = 0;
  for (size_t i = 0; i <= coded.size(); i += step, ++steps) {
    size_t end = std::min(coded.size(), i + step);
    // The flush rides on the last step.
    bool last = end == coded.size();
    if (fastStep(coder, steps)) {
      ArithEncoder e;
      fetchCoderState(&s.ctx, e);
      for (size_t j = i; j < end; ++j) encodeBit(e, coded[j].bit, coded[j].context);
      if (last) flushEncoder(e);
      storeCoderState(&s.ctx, e);
    } else {
      reference::Encoder e{};
      reference::fetchCoderState(&s.ctx, e);
      for (size_t j = i; j < end; ++j) reference::encodeBit(e, coded[j].bit, coded[j].context);
      if (last) reference::flushEncoder(e);
      reference::storeCoderState(&s.ctx, e);
    }
    if (last) break;
  }
  EXPECT_FALSE(s.ctx.imageFailed);
  if (grownTo) *grownTo = BlockSize(s.ctx.dataHandle);
  return s.payload();
}

// Where a decoder stands after a step.
struct Position {
  ptrdiff_t offset;
  uint8_t mask;
  bool overrun;
  int32_t range;
  uint16_t codeValue;
  bool operator==(const Position&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "byte " << p.offset << " mask " << int(p.mask) << (p.overrun ? " overrun" : "") << " range "
             << p.range << " code " << p.codeValue;
}

struct Decoded {
  std::vector<unsigned> bits;
  std::vector<Position> positions;
};

// Decodes one decision in each of `contexts` from an exact-size copy of the bytes, so that
// the sanitizers see any read beyond them.
Decoded decode(const Bytes& payload, const std::vector<int>& contexts, Coder coder, size_t step) {
  std::vector<uint8_t> in(payload);
  Workspace w;
  w.ctx.bytePos = in.data();
  w.ctx.dataEnd = in.data() + in.size();
  startDecoder(&w.ctx);
  Decoded out;
  for (size_t i = 0, steps = 0; i < contexts.size(); i += step, ++steps) {
    size_t end = std::min(contexts.size(), i + step);
    if (fastStep(coder, steps)) {
      ArithDecoder d;
      fetchCoderState(&w.ctx, d);
      for (size_t j = i; j < end; ++j) out.bits.push_back(decodeBit(d, contexts[j]));
      storeCoderState(&w.ctx, d);
    } else {
      reference::Decoder d{};
      reference::fetchCoderState(&w.ctx, d);
      for (size_t j = i; j < end; ++j) out.bits.push_back(reference::decodeBit(d, contexts[j]));
      reference::storeCoderState(&w.ctx, d);
    }
    out.positions.push_back({w.ctx.bytePos - in.data(), w.ctx.bitMask, w.ctx.streamOverrun, w.ctx.ss.range, w.ctx.ss.codeValue});
  }
  return out;
}

std::vector<int> contextsOf(const Decisions& decisions) {
  std::vector<int> contexts;
  for (const Decision& d : decisions) contexts.push_back(d.context);
  return contexts;
}

std::vector<unsigned> bitsOf(const Decisions& decisions) {
  std::vector<unsigned> bits;
  for (const Decision& d : decisions) bits.push_back(d.bit);
  return bits;
}

// Decisions in all contexts, with per-context odds from never 1 to always 1.
Decisions randomDecisions(uint32_t seed, size_t count) {
  std::mt19937 rng(seed);
  std::vector<int> oddsOfOne(kContextCount);
  for (int& odds : oddsOfOne) {
    int pick = int(rng() % 6);
    odds = pick == 0 ? 0 : pick == 1 ? 1000 : int(rng() % 1001);
  }
  Decisions decisions(count);
  for (Decision& d : decisions) {
    // A few contexts get most of the decisions, as in a real picture.
    d.context = rng() % 4 ? int(rng() % 8) : int(rng() % kContextCount);
    d.bit = int(rng() % 1000) < oddsOfOne[size_t(d.context)] ? 1u : 0u;
  }
  return decisions;
}

Decisions repeated(int context, unsigned bit, size_t count) { return Decisions(count, Decision{context, bit}); }

Decisions joined(std::initializer_list<Decisions> parts) {
  Decisions all;
  for (const Decisions& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Streams that reach every path of the coder. The counted decisions set the probabilities;
// coding others against them gives the improbable decisions that make long carries and long
// runs of pending ones.
struct StreamCase {
  std::string name;
  Decisions counted, coded;
};

std::vector<StreamCase> streamCases() {
  std::vector<StreamCase> cases;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    Decisions d = randomDecisions(seed, 300 + seed * 2500);
    cases.push_back({"random " + std::to_string(seed), d, d});
  }
  Decisions half;
  std::mt19937 rng(11);
  for (int i = 0; i < 5000; ++i) half.push_back({0, unsigned(rng() % 2)});
  cases.push_back({"even odds", half, half});
  cases.push_back({"only zeros", repeated(0, 0, 3000), repeated(0, 0, 3000)});
  cases.push_back({"only ones", repeated(5, 1, 3000), repeated(5, 1, 3000)});
  cases.push_back({"nothing", {}, {}});
  // P0 = 0xFFFF coded with 1s: every decision shifts out a long run of 1s.
  cases.push_back({"improbable ones", repeated(9, 0, 100), repeated(9, 1, 4000)});
  // P0 = 0 coded with 0s: the split is 1.
  cases.push_back({"improbable zeros", repeated(3, 1, 100), repeated(3, 0, 2000)});
  Decisions mixed = joined({repeated(9, 1, 300), randomDecisions(21, 2000), repeated(3, 0, 200), repeated(9, 1, 50),
                            repeated(0, 0, 700), repeated(9, 1, 2000), randomDecisions(22, 500)});
  cases.push_back({"improbable runs among others", joined({repeated(9, 0, 100), repeated(3, 1, 100), randomDecisions(21, 2000),
                                                           randomDecisions(22, 500), repeated(0, 0, 700)}),
                   mixed});
  return cases;
}

constexpr size_t kWholeStream = size_t(1) << 30;

// The decisions of one number or unary code as text over its contexts: '0', '1' or '-'.
std::string codedPattern(const Workspace& w, int base, int contexts) {
  std::string pattern;
  for (int i = 0; i < contexts; ++i) {
    uint32_t z = w.zeros[base + i], o = w.ones[base + i];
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
  EncodeSpace s(1024);
  s.zeros[0] = 1, s.ones[0] = 1;
  s.ones[3] = 7;
  s.zeros[127] = 3, s.ones[127] = 1;
  s.ctx.ss.range = 0x1234;
  s.ctx.ss.low = 99;
  finishCountingPass(&s.ctx);
  Bytes header = s.payload();
  ASSERT_EQ(header.size(), kProbabilityHeaderBytes);
  for (int c = 0; c < kContextCount; ++c) {
    uint16_t expected = c == 0 ? 0x8000 : c == 3 ? 0x0000 : c == 127 ? 0xC000 : 0xFFFF;
    EXPECT_EQ(header[size_t(2 * c)], expected >> 8) << c;
    EXPECT_EQ(header[size_t(2 * c + 1)], expected & 0xFF) << c;
    EXPECT_EQ(s.probabilities[c], expected) << c;
  }
  for (int32_t range = 0x8000; range <= 0xFFFF; range += 0x80) EXPECT_EQ(splitFor(s.split.data(), range, 3), 1u) << range;
  // The coding pass starts afresh behind the header.
  EXPECT_EQ(s.ctx.bitMask, 0x80);
  EXPECT_EQ(s.ctx.ss.range, 0xFFFF);
  EXPECT_EQ(s.ctx.ss.low, 0u);
  EXPECT_EQ(s.ctx.ss.pendingOnes, 0);
  EXPECT_EQ(s.ctx.ss.pendingZero, 0u);
}

TEST(SplitTable, HalfProbabilityAtTheRangeEnds) {
  std::vector<uint16_t> probabilities(kContextCount, 0xFFFF);
  probabilities[5] = 0x8000;
  std::vector<uint16_t> split(kSplitTableEntries);
  buildSplitTable(probabilities.data(), split.data());
  EXPECT_EQ(splitFor(split.data(), 0xFFFF, 5), 255u * 128);
  for (int32_t range = 0x8000; range < 0x8100; ++range) EXPECT_EQ(splitFor(split.data(), range, 5), 128u * 128) << range;
  EXPECT_EQ(splitFor(split.data(), 0x8100, 5), 129u * 128);
  // Neither part of the interval is ever empty, whatever the probability.
  for (uint32_t p0 : {0u, 1u, 0x7FFFu, 0xFFFEu, 0xFFFFu}) {
    probabilities[0] = uint16_t(p0);
    buildSplitTable(probabilities.data(), split.data());
    for (int32_t range = 0x8000; range <= 0xFFFF; range += 0xFF) {
      uint32_t s = splitFor(split.data(), range, 0);
      EXPECT_GE(s, 1u);
      EXPECT_GE(uint32_t(range) - s, 1u);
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
    Decisions counted = joined({repeated(0, 0, c.zeros), repeated(0, 1, c.ones)});
    Decisions coded;
    for (unsigned bit : c.bits) coded.push_back({0, bit});
    Bytes payload = encode(counted, coded, Coder::Fast, kWholeStream);
    ASSERT_EQ(payload.size(), kProbabilityHeaderBytes + c.expected.size()) << c.name;
    EXPECT_EQ(Bytes(payload.begin() + kProbabilityHeaderBytes, payload.end()), c.expected) << c.name;

    Decoded decoded = decode(payload, contextsOf(coded), Coder::Fast, kWholeStream);
    EXPECT_EQ(decoded.bits, c.bits) << c.name;
    EXPECT_FALSE(decoded.positions.back().overrun) << c.name;
  }
}

TEST(EncodedBytes, CountingPassCountsAndWritesNothing) {
  EncodeSpace s(64);
  DecisionCounter counter;
  fetchCoderState(&s.ctx, counter);
  for (unsigned bit : {1u, 0u, 0u, 1u, 1u}) encodeBit(counter, bit, 42);
  EXPECT_EQ(s.zeros[42], 2u);
  EXPECT_EQ(s.ones[42], 3u);
  EXPECT_EQ(s.ctx.bytePos, s.ctx.data);
  EXPECT_EQ(s.payload(), Bytes{});
}

// The library's coder and the reference write the same bytes for every stream, however
// the stream is cut into steps and whichever coder runs each step, and into an image that
// must grow at every few bytes as well as into one that never has to.
TEST(FastAndReferenceCoders, WriteTheSameBytes) {
  for (const StreamCase& c : streamCases()) {
    Bytes expected = encode(c.counted, c.coded, Coder::Reference, kWholeStream);
    for (size_t step : {size_t(1), size_t(3), size_t(64), kWholeStream}) {
      for (Coder coder : {Coder::Fast, Coder::Alternating}) {
        for (size_t capacity : {size_t(1), size_t(1) << 16}) {
          EXPECT_EQ(encode(c.counted, c.coded, coder, step, capacity), expected)
              << c.name << ", step " << step << (coder == Coder::Fast ? ", fast" : ", alternating") << ", capacity "
              << capacity;
        }
      }
    }
  }
}

// The image grows at the same points for both, wherever its end falls among the first
// words of the stream.
TEST(FastAndReferenceCoders, GrowTheImageAtTheSamePoints) {
  std::mt19937 rng(31);
  Decisions d;
  for (int i = 0; i < 3000; ++i) d.push_back({int(rng() % 3), unsigned(rng() % 2)});
  for (size_t capacity = 250; capacity <= 300; ++capacity) {
    for (size_t step : {size_t(50), kWholeStream}) {
      size_t fastCapacity = 0, referenceCapacity = 0;
      Bytes expected = encode(d, d, Coder::Reference, step, capacity, &referenceCapacity);
      EXPECT_EQ(encode(d, d, Coder::Fast, step, capacity, &fastCapacity), expected) << capacity;
      EXPECT_EQ(fastCapacity, referenceCapacity) << capacity;
    }
  }
}

// Row steps hand over any state of the registers: a started byte, a held-back zero or none,
// few or very many pending ones. A carry may turn the held-back zero into a 1, but a state
// without one has low + range within 0x10000, as in every real run: no carry can come.
TEST(FastAndReferenceCoders, ContinueFromAnyRowStepState) {
  struct State {
    uint8_t mask;
    uint32_t pendingZero;
    int32_t pendingOnes;
    uint32_t low;
    int32_t range;
  };
  const State states[] = {
      {0x80, 0, 0, 0, 0xFFFF},       {0x10, 1, 0, 0xF234, 0xA000},  {0x01, 1, 7, 0xFFFF, 0x8001},
      {0x40, 1, 32, 0xE100, 0xFEFF}, {0x80, 1, 33, 0x8000, 0x8000}, {0x02, 1, 5000, 0xF000, 0xFFFF},
      {0x80, 1, 90, 0x1000, 0x9000}, {0x80, 0, 31, 0x0100, 0xFEFF}, {0x08, 0, 100, 0, 0xFFFF},
      {0x80, 0, 40000, 0x7000, 0x9000},
  };
  Decisions d = joined({randomDecisions(41, 700), repeated(9, 1, 40), randomDecisions(42, 700)});
  for (const State& st : states) {
    Bytes results[2];
    for (Coder coder : {Coder::Fast, Coder::Reference}) {
      EncodeSpace s(64);
      s.zeros[9] = 100;
      for (const Decision& x : d) ++(x.bit ? s.ones : s.zeros)[x.context];
      finishCountingPass(&s.ctx);
      // Some bits already stand in the started byte.
      *s.ctx.bytePos = uint8_t(0xA5 & ~(2 * st.mask - 1));
      s.ctx.bitMask = st.mask;
      s.ctx.ss.pendingZero = st.pendingZero;
      s.ctx.ss.pendingOnes = st.pendingOnes;
      s.ctx.ss.low = st.low;
      s.ctx.ss.range = st.range;
      for (size_t i = 0; i < d.size(); i += 100) {
        bool last = i + 100 >= d.size();
        if (coder == Coder::Fast) {
          ArithEncoder e;
          fetchCoderState(&s.ctx, e);
          for (size_t j = i; j < std::min(d.size(), i + 100); ++j) encodeBit(e, d[j].bit, d[j].context);
          if (last) flushEncoder(e);
          storeCoderState(&s.ctx, e);
        } else {
          reference::Encoder e{};
          reference::fetchCoderState(&s.ctx, e);
          e.passMode = kCodingPass;
          for (size_t j = i; j < std::min(d.size(), i + 100); ++j) reference::encodeBit(e, d[j].bit, d[j].context);
          if (last) reference::flushEncoder(e);
          reference::storeCoderState(&s.ctx, e);
        }
      }
      results[coder == Coder::Fast ? 0 : 1] = s.payload();
    }
    EXPECT_EQ(results[0], results[1]) << "mask " << int(st.mask) << ", pending zero " << st.pendingZero << ", pending ones "
                                      << st.pendingOnes;
  }
}

// Both decoders read back the coded decisions and stand at the same bit after every step;
// at the end they have read exactly the bits that were written.
TEST(FastAndReferenceCoders, DecodeTheSameDecisionsAtTheSamePositions) {
  for (const StreamCase& c : streamCases()) {
    Bytes payload = encode(c.counted, c.coded, Coder::Reference, kWholeStream);
    std::vector<int> contexts = contextsOf(c.coded);
    for (size_t step : {size_t(1), size_t(7), kWholeStream}) {
      Decoded expected = decode(payload, contexts, Coder::Reference, step);
      ASSERT_EQ(expected.bits, bitsOf(c.coded)) << c.name;
      for (Coder coder : {Coder::Fast, Coder::Alternating}) {
        Decoded decoded = decode(payload, contexts, coder, step);
        EXPECT_EQ(decoded.bits, expected.bits) << c.name << ", step " << step;
        EXPECT_EQ(decoded.positions, expected.positions) << c.name << ", step " << step;
      }
    }
  }
}

// A payload cut short, or no payload at all: the same decisions, the same overrun at the
// same step, and no read beyond the bytes.
TEST(FastAndReferenceCoders, AgreeOnTruncatedAndGarbageInput) {
  std::vector<Bytes> inputs;
  for (const StreamCase& c : streamCases()) {
    Bytes payload = encode(c.counted, c.coded, Coder::Reference, kWholeStream);
    for (size_t keep : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(257), size_t(260), payload.size() / 2,
                        payload.size() - 1})
      if (keep < payload.size()) inputs.emplace_back(payload.begin(), payload.begin() + long(keep));
  }
  std::mt19937 rng(5);
  for (size_t size : {size_t(300), size_t(1000)})
    for (int fill = 0; fill < 3; ++fill) {
      Bytes bytes(size);
      for (uint8_t& b : bytes) b = fill == 0 ? 0x00 : fill == 1 ? 0xFF : uint8_t(rng());
      inputs.push_back(bytes);
    }
  std::vector<int> contexts(6000);
  for (int& c : contexts) c = int(rng() % kContextCount);
  size_t overran = 0;
  for (const Bytes& in : inputs) {
    for (size_t step : {size_t(1), size_t(13), kWholeStream}) {
      Decoded expected = decode(in, contexts, Coder::Reference, step);
      overran += expected.positions.back().overrun ? 1 : 0;
      for (Coder coder : {Coder::Fast, Coder::Alternating}) {
        Decoded decoded = decode(in, contexts, coder, step);
        EXPECT_EQ(decoded.bits, expected.bits) << in.size() << " bytes, step " << step;
        EXPECT_EQ(decoded.positions, expected.positions) << in.size() << " bytes, step " << step;
      }
    }
  }
  // Most of them run out, some at the very start.
  EXPECT_GT(overran, inputs.size() * 3 * 3 / 4);
}

TEST(FastAndReferenceCoders, StayInsideAnImageThatCannotGrow) {
  // No memory block behind the image: the writers must flag the failure and keep to its bytes.
  for (Coder coder : {Coder::Fast, Coder::Reference}) {
    Bytes image(300);
    Workspace w;
    w.ctx.data = w.ctx.bytePos = image.data();
    w.ctx.dataEnd = image.data() + image.size();
    w.zeros[9] = 100;
    startEncoder(&w.ctx);
    finishCountingPass(&w.ctx);
    for (int step = 0; step < 50; ++step) {
      if (coder == Coder::Fast) {
        ArithEncoder e;
        fetchCoderState(&w.ctx, e);
        for (int i = 0; i < 100; ++i) encodeBit(e, 1, 9);
        if (step == 49) flushEncoder(e);
        storeCoderState(&w.ctx, e);
      } else {
        reference::Encoder e{};
        reference::fetchCoderState(&w.ctx, e);
        e.passMode = kCodingPass;
        for (int i = 0; i < 100; ++i) reference::encodeBit(e, 1, 9);
        if (step == 49) reference::flushEncoder(e);
        reference::storeCoderState(&w.ctx, e);
      }
    }
    EXPECT_TRUE(w.ctx.imageFailed);
    EXPECT_GE(w.ctx.bytePos, image.data());
    EXPECT_LT(w.ctx.bytePos, image.data() + image.size());
  }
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
    Workspace w;
    DecisionCounter counter;
    fetchCoderState(&w.ctx, counter);
    encodeNumber(counter, c.value, 17);
    EXPECT_EQ(codedPattern(w, 17, 15), std::string(c.prefix) + c.suffix) << int(c.value);
    EXPECT_EQ(codedPattern(w, 17 + 15, 1), "-") << "nothing beyond base + 14";
  }
}

TEST(UnaryCode, DecisionsPerCount) {
  const char* expected[] = {"1----", "01---", "001--", "0001-", "00001", "00000"};
  for (unsigned n = 0; n <= 5; ++n) {
    Workspace w;
    DecisionCounter counter;
    fetchCoderState(&w.ctx, counter);
    encodeUnary(counter, n, 92, 5);
    EXPECT_EQ(codedPattern(w, 92, 6), std::string(expected[n]) + "-") << n;
  }
}

TEST(NumberCode, EveryValueAndCountRoundTrips) {
  auto script = [](auto& sink) {
    for (unsigned v = 0; v <= 255; ++v) {
      encodeNumber(sink, uint8_t(v), 32);
      encodeUnary(sink, v % 6, 80, 5);
    }
  };
  EncodeSpace s(4096);
  startEncoder(&s.ctx);
  DecisionCounter counter;
  fetchCoderState(&s.ctx, counter);
  script(counter);
  finishCountingPass(&s.ctx);
  ArithEncoder e;
  fetchCoderState(&s.ctx, e);
  script(e);
  flushEncoder(e);
  storeCoderState(&s.ctx, e);

  Bytes in = s.payload();
  Workspace w;
  w.ctx.bytePos = in.data();
  w.ctx.dataEnd = in.data() + in.size();
  startDecoder(&w.ctx);
  ArithDecoder d;
  fetchCoderState(&w.ctx, d);
  for (unsigned v = 0; v <= 255; ++v) {
    EXPECT_EQ(decodeNumber(d, 32), v);
    EXPECT_EQ(decodeUnary(d, 80, 5), v % 6);
  }
  storeCoderState(&w.ctx, d);
  EXPECT_FALSE(w.ctx.streamOverrun);
}

// Number codes, chain steps and flat stretches settle their runs of 0s at once in the
// library's coder; the reference goes decision by decision. Headers with extreme probabilities make the runs
// long, shift by up to 15 bits a decision and send some runs down the decision-by-decision
// path; truncated and random payloads reach the end of the data inside a run.
namespace {
enum class RunCodeKind { Number, Unary, Stretch };
// A stretch is up to 16 0s in context 0, ended by a 1 if shorter, as a flat stretch of
// plain pixels ends at a change pixel.
struct RunCode {
  RunCodeKind kind;
  int base;
  unsigned value;
};
constexpr unsigned kStretchLimit = 16;

struct RunProfile {
  std::string name;
  uint16_t (*zeroProbability)(int context, std::mt19937& rng);
};

std::vector<RunProfile> runProfiles() {
  return {
      {"random", [](int, std::mt19937& rng) { return uint16_t(rng()); }},
      {"no 0s", [](int, std::mt19937&) { return uint16_t(0); }},
      {"only 0s", [](int, std::mt19937&) { return uint16_t(0xFFFF); }},
      {"alternating extremes", [](int c, std::mt19937&) { return uint16_t(c % 2 ? 0 : 0xFFFF); }},
      {"mostly 0s", [](int, std::mt19937& rng) { return uint16_t(0xF000 + rng() % 0x1000); }},
      {"mixed", [](int, std::mt19937& rng) {
         uint32_t pick = rng() % 4;
         return uint16_t(pick == 0 ? 0 : pick == 1 ? 0xFFFF : pick == 2 ? 1 + rng() % 64 : rng());
       }},
  };
}

std::vector<RunCode> runScript(std::mt19937& rng, size_t count) {
  const int numberBases[] = {17, 32, 48, 64};
  std::vector<RunCode> script(count);
  for (RunCode& code : script) {
    uint32_t kind = rng() % 5;
    if (kind < 3) {
      code = {RunCodeKind::Number, numberBases[rng() % 4], 0};
      uint32_t pick = rng() % 4;
      code.value = pick == 0 ? 255 : pick == 1 ? rng() % 3 : rng() % 256;
    } else if (kind == 3) {
      code = {RunCodeKind::Unary, 80 + 6 * int(rng() % 6), unsigned(rng() % 6)};
    } else {
      code = {RunCodeKind::Stretch, 0, unsigned(rng() % (kStretchLimit + 1))};
    }
  }
  return script;
}

// Sets the counts so that the counting pass turns them into exactly these probabilities.
void countFor(Workspace& w, const uint16_t* p0) {
  for (int c = 0; c < kContextCount; ++c) {
    w.zeros[c] = p0[c] == 0xFFFF ? 1 : p0[c] == 0 ? 0 : p0[c] & 0x7FFF;
    w.ones[c] = p0[c] == 0xFFFF ? 0 : p0[c] == 0 ? 1 : 0x10000u - (p0[c] & 0x7FFF);
  }
}

void codeScript(ArithEncoder& coder, const std::vector<RunCode>& script, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const RunCode& c = script[i];
    if (c.kind == RunCodeKind::Number) {
      encodeNumber(coder, uint8_t(c.value), c.base);
    } else if (c.kind == RunCodeKind::Unary) {
      encodeUnary(coder, c.value, c.base, 5);
    } else {
      if (c.value) encodeRepeatedZeros(coder, c.value);
      if (c.value < kStretchLimit) encodeBit(coder, 1, kRepeatContext);
    }
  }
}

void codeScript(reference::Encoder& coder, const std::vector<RunCode>& script, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const RunCode& c = script[i];
    if (c.kind == RunCodeKind::Number)
      reference::encodeNumber(coder, uint8_t(c.value), c.base);
    else if (c.kind == RunCodeKind::Unary)
      reference::encodeUnary(coder, c.value, c.base, 5);
    else
      for (unsigned j = 0; j <= c.value && j < kStretchLimit; ++j) reference::encodeBit(coder, j == c.value, kRepeatContext);
  }
}

// A stretch as a row step reads it: as many 0s at once as the coder takes, then one decision.
unsigned decodeStretch(ArithDecoder& d) {
  unsigned taken = 0;
  while (taken < kStretchLimit) {
    if (unsigned zeros = decodeRepeatedZeros(d, kStretchLimit - taken)) {
      taken += zeros;
      continue;
    }
    if (decodeBit(d, kRepeatContext)) break;
    ++taken;
  }
  return taken;
}

unsigned decodeCode(ArithDecoder& d, const RunCode& c) {
  if (c.kind == RunCodeKind::Number) return decodeNumber(d, c.base);
  if (c.kind == RunCodeKind::Unary) return decodeUnary(d, c.base, 5);
  return decodeStretch(d);
}

unsigned decodeCode(reference::Decoder& d, const RunCode& c) {
  if (c.kind == RunCodeKind::Number) return reference::decodeNumber(d, c.base);
  if (c.kind == RunCodeKind::Unary) return reference::decodeUnary(d, c.base, 5);
  unsigned zeros = 0;
  while (zeros < kStretchLimit && !reference::decodeBit(d, kRepeatContext)) ++zeros;
  return zeros;
}

Bytes encodeRunScript(const uint16_t* p0, const std::vector<RunCode>& script, bool fast) {
  EncodeSpace s(64);
  countFor(s, p0);
  finishCountingPass(&s.ctx);
  s.ctx.passMode = kCodingPass;
  // The registers go back to the context every 7 codes, as at the end of a row step.
  for (size_t i = 0; i < script.size(); i += 7) {
    size_t end = std::min(script.size(), i + 7);
    if (fast) {
      ArithEncoder e;
      fetchCoderState(&s.ctx, e);
      codeScript(e, script, i, end);
      if (end == script.size()) flushEncoder(e);
      storeCoderState(&s.ctx, e);
    } else {
      reference::Encoder e{};
      reference::fetchCoderState(&s.ctx, e);
      codeScript(e, script, i, end);
      if (end == script.size()) reference::flushEncoder(e);
      reference::storeCoderState(&s.ctx, e);
    }
  }
  return s.payload();
}

// The values read for the script's kinds of code, then where the decoder stands.
std::pair<std::vector<unsigned>, Position> decodeRunScript(const Bytes& payload, const std::vector<RunCode>& script,
                                                           bool fast) {
  Bytes in(payload);
  Workspace w;
  w.ctx.bytePos = in.data();
  w.ctx.dataEnd = in.data() + in.size();
  startDecoder(&w.ctx);
  std::vector<unsigned> values;
  for (size_t i = 0; i < script.size(); i += 5) {
    size_t end = std::min(script.size(), i + 5);
    if (fast) {
      ArithDecoder d;
      fetchCoderState(&w.ctx, d);
      for (size_t j = i; j < end; ++j) values.push_back(decodeCode(d, script[j]));
      storeCoderState(&w.ctx, d);
    } else {
      reference::Decoder d{};
      reference::fetchCoderState(&w.ctx, d);
      for (size_t j = i; j < end; ++j) values.push_back(decodeCode(d, script[j]));
      reference::storeCoderState(&w.ctx, d);
    }
  }
  Position at{w.ctx.bytePos - in.data(), w.ctx.bitMask, w.ctx.streamOverrun, w.ctx.ss.range, w.ctx.ss.codeValue};
  return {values, at};
}
}

TEST(ZeroRuns, AgreeWithTheReferenceOverExtremeHeaders) {
  for (const RunProfile& profile : runProfiles()) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(profile.name + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      uint16_t p0[kContextCount];
      for (int c = 0; c < kContextCount; ++c) p0[c] = profile.zeroProbability(c, rng);
      std::vector<RunCode> script = runScript(rng, 600);

      Bytes fast = encodeRunScript(p0, script, true);
      ASSERT_EQ(fast, encodeRunScript(p0, script, false));
      auto decoded = decodeRunScript(fast, script, true);
      EXPECT_EQ(decoded, decodeRunScript(fast, script, false));
      for (size_t i = 0; i < script.size(); ++i) ASSERT_EQ(decoded.first[i], script[i].value) << "code " << i;

      // The same header over random bits, whole and cut short anywhere near the end.
      Bytes noise(fast.begin(), fast.begin() + kProbabilityHeaderBytes);
      for (int i = 0; i < 200; ++i) noise.push_back(uint8_t(rng()));
      for (const Bytes* source : {&fast, &noise}) {
        for (size_t cut : {size_t(0), size_t(1), size_t(9), source->size() / 3}) {
          if (cut >= source->size() - kProbabilityHeaderBytes) continue;
          Bytes part(source->begin(), source->end() - ptrdiff_t(cut));
          EXPECT_EQ(decodeRunScript(part, script, true), decodeRunScript(part, script, false)) << "cut " << cut;
        }
      }
    }
  }
}
