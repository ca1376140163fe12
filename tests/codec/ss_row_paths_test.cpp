// Each way the library decodes Z5SS numbers and rows (the search in general registers, the
// build's vector search, the AVX2 row steps where the processor has them) against the
// plain bit-at-a-time reference: the leaf searches alone, numbers over extreme headers from
// whole, cut and random payloads, and whole loads from whole, cut and damaged payloads.
#include "codec/blocks/arith_coder.h"
#include "codec/blocks/ss_decoder.h"
#include "codec/context.h"
#include "codec/driver.h"
#include "codec/run.h"
#include "tests/codec/reference_coder.h"
#include "tests/codec/reference_rows.h"
#include "tests/codec/ss_load_rig.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {
std::vector<LeafSearch> searchesHere() {
  std::vector<LeafSearch> searches{LeafSearch::kScalar};
#if defined(__SSE2__)
  searches.push_back(LeafSearch::kSse2);
#endif
  // The AVX2 search is only ever called where the processor has it.
  if (selectSsRowPath(SsRowPath::kAvx2)) searches.push_back(LeafSearch::kAvx2);
  selectSsRowPath(SsRowPath::kBest);
  return searches;
}

const char* nameOf(LeafSearch s) { return s == LeafSearch::kScalar ? "scalar" : s == LeafSearch::kSse2 ? "sse2" : "avx2"; }

unsigned slotBy(LeafSearch s, uint32_t top, const uint32_t* lowerEnd) {
  switch (s) {
    case LeafSearch::kScalar: return leafSlot<LeafSearch::kScalar>(top, lowerEnd);
    case LeafSearch::kSse2: return leafSlot<LeafSearch::kSse2>(top, lowerEnd);
    case LeafSearch::kAvx2: return leafSlot<LeafSearch::kAvx2>(top, lowerEnd);
  }
  return 0;
}
}

TEST(LeafSearches, FindTheLastLowerEndReachedWithRepeatsAtTheTop) {
  std::mt19937 rng(5);
  for (int table = 0; table < 200; ++table) {
    alignas(64) uint32_t lowerEnd[kLeafSlots];
    std::vector<uint32_t> ends(kLeafSlots);
    int distinct = 2 + int(rng() % (kLeafSlots - 1));
    for (int i = 0; i < kLeafSlots; ++i) ends[i] = i == 0 ? 0 : uint32_t(rng()) | (table % 3 == 0 ? 0x80000000u : 0);
    std::sort(ends.begin(), ends.end());
    // A table with fewer stretches repeats its last lower end, as the value 0 does.
    for (int i = distinct; i < kLeafSlots; ++i) ends[i] = ends[distinct - 1];
    for (int i = 0; i < kLeafSlots; ++i) lowerEnd[i] = ends[i] ^ kLeafBias;
    std::vector<uint32_t> tops{0, 0xFFFFFFFFu, ends[distinct - 1], ends[distinct - 1] - 1};
    for (int i = 0; i < 40; ++i) tops.push_back(i % 2 ? uint32_t(rng()) : ends[rng() % kLeafSlots] + uint32_t(rng() % 3) - 1);
    for (uint32_t top : tops) {
      unsigned expected = 0;
      for (int i = 0; i < kLeafSlots; ++i)
        if (ends[i] <= top) expected = unsigned(i);
      for (LeafSearch s : searchesHere()) ASSERT_EQ(slotBy(s, top, lowerEnd), expected) << nameOf(s) << " top " << top;
    }
  }
}

namespace {
// The tables of one block's decoder, in a context of their own.
struct Tables {
  uint16_t probabilities[kContextCount] = {};
  std::vector<uint16_t> split = std::vector<uint16_t>(kSplitTableEntries);
  std::vector<ZeroRunTables> runs = std::vector<ZeroRunTables>(1);
  CodecContext ctx{};
  Tables() {
    ctx.ss.zeroProbabilities = probabilities;
    ctx.ss.splitTable = split.data();
    ctx.ss.zeroRuns = runs.data();
    ctx.bitMask = 0x80;
  }
};

struct Outcome {
  std::vector<unsigned> values;
  ptrdiff_t offset;
  uint8_t mask;
  bool overrun;
  int32_t range;
  uint16_t codeValue;
  bool operator==(const Outcome&) const = default;
};

template <LeafSearch S>
unsigned fastNumber(ArithDecoder& d, int base) {
  return decodeNumber<S>(d, base);
}

// Numbers in the bases of `bases` from an exact-size copy of the payload, the registers going
// back to the context every 5 numbers as at the end of a row step.
Outcome decodeNumbers(const Bytes& payload, const std::vector<int>& bases, LeafSearch s, bool reference) {
  Bytes in(payload);
  Tables t;
  t.ctx.bytePos = in.data();
  t.ctx.dataEnd = in.data() + in.size();
  startDecoder(&t.ctx);
  Outcome out{};
  for (size_t i = 0; i < bases.size(); i += 5) {
    size_t end = std::min(bases.size(), i + 5);
    if (reference) {
      reference::Decoder d{};
      reference::fetchCoderState(&t.ctx, d);
      for (size_t j = i; j < end; ++j) out.values.push_back(reference::decodeNumber(d, bases[j]));
      reference::storeCoderState(&t.ctx, d);
      continue;
    }
    ArithDecoder d;
    fetchCoderState(&t.ctx, d);
    for (size_t j = i; j < end; ++j)
      out.values.push_back(s == LeafSearch::kScalar ? fastNumber<LeafSearch::kScalar>(d, bases[j])
                           : s == LeafSearch::kSse2 ? fastNumber<LeafSearch::kSse2>(d, bases[j])
                                                    : fastNumber<LeafSearch::kAvx2>(d, bases[j]));
    storeCoderState(&t.ctx, d);
  }
  out.offset = t.ctx.bytePos - in.data();
  out.mask = t.ctx.bitMask;
  out.overrun = t.ctx.streamOverrun;
  out.range = t.ctx.ss.range;
  out.codeValue = t.ctx.ss.codeValue;
  return out;
}

struct HeaderProfile {
  const char* name;
  uint16_t (*zeroProbability)(int context, std::mt19937& rng);
};
// Even odds give numbers of every length; near-certain 0s in the prefix make long numbers
// that leave the search's reach; near-certain 1s shift by up to 15 bits a decision.
const HeaderProfile kHeaders[] = {
    {"random", [](int, std::mt19937& rng) { return uint16_t(rng()); }},
    {"even odds", [](int, std::mt19937&) { return uint16_t(0x8000); }},
    {"photograph-like", [](int c, std::mt19937& rng) { return uint16_t(c % 16 < 8 ? 0x3000 + rng() % 0x3000 : 0x7000 + rng() % 0x2000); }},
    {"long prefixes", [](int c, std::mt19937& rng) { return uint16_t(c % 16 < 8 ? 0xF000 + rng() % 0xFFF : rng()); }},
    {"extremes", [](int c, std::mt19937& rng) { return uint16_t(rng() % 3 == 0 ? 0 : rng() % 2 ? 0xFFFF : c * 509); }},
};
}

TEST(WholeNumbers, DecodeAsTheReferenceOverWholeCutAndRandomPayloads) {
  std::mt19937 rng(11);
  const int numberBases[] = {kCacheIndexBase, kGreenBase, kRedBase, kBlueBase};
  for (const HeaderProfile& h : kHeaders) {
    for (int trial = 0; trial < 4; ++trial) {
      SCOPED_TRACE(std::string(h.name) + " trial " + std::to_string(trial));
      Bytes payload(kProbabilityHeaderBytes);
      for (int c = 0; c < kContextCount; ++c) {
        uint16_t p0 = h.zeroProbability(c, rng);
        payload[2 * c] = uint8_t(p0 >> 8);
        payload[2 * c + 1] = uint8_t(p0);
      }
      // Random bits are some stream's bits, a damaged one's where the code value starts
      // beyond the range; cut short, the numbers run into the payload's end.
      for (int i = 0; i < 400; ++i) payload.push_back(uint8_t(rng()));
      std::vector<int> bases(900);
      for (int& b : bases) b = numberBases[rng() % 4];
      for (size_t keep : {payload.size(), kProbabilityHeaderBytes + size_t(3), kProbabilityHeaderBytes + size_t(37)}) {
        Bytes cut(payload.begin(), payload.begin() + keep);
        Outcome expected = decodeNumbers(cut, bases, LeafSearch::kScalar, true);
        for (LeafSearch s : searchesHere())
          EXPECT_TRUE(decodeNumbers(cut, bases, s, false) == expected) << nameOf(s) << ", " << keep << " bytes";
      }
    }
  }
}

namespace {
using Pixels = std::vector<PixelWord>;

// Numbers of every size: small steps of a soft photograph, wide ones of a rough one, none
// at all in a flat picture.
const PictureCase kPictures[] = {
    {"soft photograph", 90, 40,
     [](int x, int y) { return PixelWord((x * 3 + HashNoise(x, y) % 5) << 16 | (y * 5 + HashNoise(y, x) % 3) << 8 | (x + y) % 256); }},
    {"rough photograph", 70, 30,
     [](int x, int y) { return PixelWord((x * 2 + HashNoise(x, y) % 60) << 16 | (y * 3 + HashNoise(y, x) % 40) << 8 | HashNoise(x + y, 1) % 90); }},
    {"noise", 41, 23, HashNoise},
    {"flat", 30, 9, [](int, int) { return 0x336699u; }},
};

Bytes save(const PictureCase& c, uint16_t depth) {
  ScratchDir dir;
  MemoryHandle picture = MakePicture(c.width, c.height, c.colour);
  SaveInfo info = MakeSaveInfo(picture, "Z5SS", depth);
  CodecContext* ctx = CreateSaveContext(dir.path("saved.z5").c_str(), &info, kFlagSynchronous, nullptr);
  while (ctx->state != kStateDone) StepCodec(ctx);
  EXPECT_EQ(ReleaseContext(ctx), kResultOk) << c.name;
  FreeGlobalBlock(picture);
  return ReadFileBytes(dir.path("saved.Z5"));
}

}

TEST(RowPaths, LoadAsTheReferenceFromWholeCutAndDamagedPayloads) {
  std::vector<SsRowPath> paths{SsRowPath::kScalar, SsRowPath::kVector};
  if (selectSsRowPath(SsRowPath::kAvx2)) paths.push_back(SsRowPath::kAvx2);
  std::mt19937 rng(23);
  for (const PictureCase& c : kPictures) {
    for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
      Bytes file = save(c, depth);
      Bytes payload = SavedPayload(file);
      std::vector<Bytes> files{file};
      for (size_t keep : {size_t(260), payload.size() / 2, payload.size() - 1}) {
        Bytes cut(payload.begin(), payload.begin() + std::min(keep, payload.size()));
        files.push_back(WithSsPayload(c, depth, cut));
      }
      for (int damage : {1, 8}) {
        Bytes damaged(payload);
        for (int i = 0; i < damage && damaged.size() > 260; ++i) damaged[256 + rng() % (damaged.size() - 256)] = uint8_t(rng());
        files.push_back(WithSsPayload(c, depth, damaged));
      }
      for (size_t i = 0; i < files.size(); ++i) {
        Pixels expected = LoadWithRowCoder(files[i], referenceDecodeRow);
        ASSERT_EQ(expected.size(), size_t(c.width * c.height)) << c.name;
        for (SsRowPath path : paths) {
          ASSERT_TRUE(selectSsRowPath(path));
          EXPECT_EQ(LoadWithRowCoder(files[i], decodeSsRow), expected) << c.name << " at " << depth << ", file " << i << ", path " << int(path);
        }
      }
    }
  }
  selectSsRowPath(SsRowPath::kBest);
}
