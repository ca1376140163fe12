// What only the Z5SS encoder decides — chain claims, cache hits — and the agreement of its
// two passes, seen by stepping a real save one state at a time.
#include "codec/blocks/arith_coder.h"
#include "codec/blocks/ss_model.h"
#include "codec/driver.h"
#include "codec/run.h"
#include "tests/codec/reference_rows.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
// '.' is black; letters are colours that share no bucket bits with each other's neighbours.
PixelWord letterColour(char c) { return c == '.' ? 0 : 0x102030u * PixelWord(c - 'A' + 1); }

MemoryHandle pictureFromRows(const std::vector<std::string>& rows) {
  return MakePicture(int(rows[0].size()), int(rows.size()),
                     [&rows](int x, int y) { return letterColour(rows[size_t(y)][size_t(x)]); });
}

// A Z5SS save stepped by hand, stopped before its first row.
struct SteppedSave {
  ScratchDir dir;
  MemoryHandle picture;
  SaveInfo info;
  CodecContext* ctx;

  SteppedSave(MemoryHandle pic, uint16_t depth) : picture(pic), info(MakeSaveInfo(pic, "Z5SS", depth)) {
    ctx = CreateSaveContext(dir.path("stepped.z5").c_str(), &info, kFlagSynchronous, nullptr);
    stepUntil(kSaveFirstPass);
  }
  ~SteppedSave() {
    stepUntil(kStateDone);
    ReleaseContext(ctx);
    FreeGlobalBlock(picture);
  }
  void stepUntil(uint8_t state) {
    while (ctx->state != state && ctx->state != kStateDone) StepCodec(ctx);
  }
  // Runs to the end; the run's result.
  int16_t finish() {
    stepUntil(kStateDone);
    return ctx->result;
  }
  std::vector<int> currentFlags() const { return std::vector<int>(ctx->flagRows[0], ctx->flagRows[0] + ctx->width); }
  std::string savedPath() const { return dir.path("stepped.Z5"); }
};

std::vector<PixelWord> loadPixels(const std::string& path) {
  LoadInfo info{};
  EXPECT_EQ(LoadPicture(path.c_str(), &info, kFlagSynchronous, nullptr), kResultOk);
  std::vector<PixelWord> pixels = PicturePixels(info.picture);
  FreeGlobalBlock(info.picture);
  FreeGlobalBlock(info.comment);
  return pixels;
}
}

// Each case codes its first row and looks at the flags of the second: 1 a change pixel,
// 0 a plain one, -n a pixel claimed by chain step n.
TEST(ChainStep, PreferenceOrderAndThePlusTwoRestriction) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<int> expected;   // flags of the second row after the first is coded
  };
  const Case cases[] = {
      {"offset 0 first", {"...A....", "BBBABABB"}, {1, 0, 0, -1, 1, 1, 1, 0}},
      {"-1 before +1", {"...A....", "BBABABBB"}, {1, 0, -2, 1, 1, 1, 0, 0}},
      {"+1", {"...A....", "BBBBABBB"}, {1, 0, 0, 0, -3, 1, 0, 0}},
      {"-2", {"...A....", "BABBBBBB"}, {1, -4, 1, 0, 0, 0, 0, 0}},
      {"+2", {"..A.CD..", "BBBBABBB"}, {1, 0, 0, 0, -5, 1, 0, 0}},
      // The same colour at x + 2 in this row reaches the column by offset 0 instead.
      {"+2 left to x + 2", {"..A.A...", "BBBBABBB"}, {1, 0, 0, 0, -1, 1, 0, 0}},
      // ... or at x + 3, by offset -1.
      {"+2 left to x + 3", {"..A.CA..", "BBBBABBB"}, {1, 0, 0, 0, -2, 1, 0, 0}},
      {"only change pixels qualify", {"..A.....", "AAAAAAAA"}, {-4, 0, 0, 0, 0, 0, 0, 0}},
      {"left edge, and black chains too", {".A......", "A.BBBBBB"}, {-2, -2, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows = c.rows;
    rows.push_back(rows.back());   // so that the second row is not the picture's last
    SteppedSave save(pictureFromRows(rows), 24);
    StepCodec(save.ctx);
    ASSERT_EQ(save.ctx->rowsDone, 1) << c.name;
    EXPECT_EQ(save.currentFlags(), c.expected) << c.name;
    EXPECT_EQ(save.finish(), kResultOk) << c.name;
    std::vector<PixelWord> expected;
    for (const std::string& row : rows)
      for (char ch : row) expected.push_back(letterColour(ch));
    EXPECT_EQ(loadPixels(save.savedPath()), expected) << c.name;
  }
}

TEST(ChainStep, AClaimedPixelMakesItsOwnStep) {
  SteppedSave save(pictureFromRows({"...A....", "BBBABBBB", "BBBBABBB"}), 24);
  StepCodec(save.ctx);
  EXPECT_EQ(save.currentFlags(), (std::vector<int>{1, 0, 0, -1, 1, 0, 0, 0}));
  StepCodec(save.ctx);
  EXPECT_EQ(save.currentFlags(), (std::vector<int>{0, 0, 0, 0, -3, -3, 0, 0}));
  // The last row codes no chain steps: nothing after it is claimed.
  StepCodec(save.ctx);
  EXPECT_EQ(save.ctx->rowsDone, 3);
  EXPECT_EQ(save.finish(), kResultOk);
}

// One row over one bucket (the row above is black): the counts of the hit decisions and
// of the cache index show which path each colour took.
TEST(ColourCacheCoding, HitsExplicitColoursAndTheHitContext) {
  auto distinct = [](int i) { return 0x010203u * PixelWord(i + 1); };
  struct Case {
    const char* name;
    std::vector<PixelWord> row;
    uint32_t zeros15, ones15, zeros16, ones16;
    int index;   // the one cache index coded, or -1
  };
  std::vector<PixelWord> fill31, fill32;
  for (int i = 0; i < 31; ++i) fill31.push_back(distinct(i));
  for (int i = 0; i < 32; ++i) fill32.push_back(distinct(i));
  std::vector<PixelWord> hit30 = fill31, dropped = fill32;
  hit30.push_back(distinct(0));
  dropped.push_back(distinct(0));
  const Case cases[] = {
      {"entry 30 is found", hit30, 0, 0, 1, 31, 30},
      {"just dropped out of entry 30", dropped, 0, 0, 0, 33, -1},
      // After a hit the next hit decision has context 15.
      {"alternating", {distinct(0), distinct(1), distinct(0), distinct(1)}, 1, 0, 1, 2, -2},
      // A fresh bucket holds black in every entry not yet filled.
      {"black from an empty entry", {distinct(5), 0}, 0, 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SteppedSave save(MakePicture(int(c.row.size()), 1, [&c](int x, int) { return c.row[size_t(x)]; }), 24);
    StepCodec(save.ctx);
    const uint32_t* zeros = save.ctx->ss.zeroCounts;
    const uint32_t* ones = save.ctx->ss.oneCounts;
    EXPECT_EQ(zeros[15], c.zeros15) << c.name;
    EXPECT_EQ(ones[15], c.ones15) << c.name;
    EXPECT_EQ(zeros[16], c.zeros16) << c.name;
    EXPECT_EQ(ones[16], c.ones16) << c.name;
    if (c.index >= 0) {
      // A single number code: its decisions spell the index.
      uint32_t total = 0;
      for (int i = 17; i <= 31; ++i) total += zeros[i] + ones[i];
      unsigned k = 0;
      while (k < 8 && zeros[17 + k]) ++k;
      unsigned suffix = 0;
      for (unsigned j = 0; j < k; ++j) suffix |= ones[25 + j] << j;
      EXPECT_EQ(total, 2 * k + 1) << c.name;
      EXPECT_EQ(int((1u << k) - 1 + suffix), c.index) << c.name;
    }
    EXPECT_EQ(save.ctx->colourCache[kSsBucketEntries - 1], 0u) << "entry 31 is never written";
    EXPECT_EQ(save.finish(), kResultOk) << c.name;
    EXPECT_EQ(loadPixels(save.savedPath()), c.row) << c.name;
  }
}

TEST(ColourCacheCoding, HitMovesTheColourToTheFront) {
  std::vector<PixelWord> row;
  for (int i = 0; i < 31; ++i) row.push_back(0x010203u * PixelWord(i + 1));
  row.push_back(row[0]);
  SteppedSave save(MakePicture(int(row.size()), 1, [&row](int x, int) { return row[size_t(x)]; }), 24);
  StepCodec(save.ctx);
  const PixelWord* bucket = save.ctx->colourCache;   // the bucket of a black pixel above
  EXPECT_EQ(bucket[0], row[0]);
  EXPECT_EQ(bucket[15], row[30]);   // the old front
  EXPECT_EQ(bucket[30], row[15]);   // the old entry 15
  EXPECT_EQ(bucket[1], row[29]);
}

// The decisions counted per context in the first pass equal those that the second pass
// codes, read back from the saved file, and the header holds the probabilities of exactly those.
TEST(TwoPasses, CodingPassMakesExactlyTheCountedDecisions) {
  struct Case {
    const char* name;
    int width, height;
    uint16_t depth;
    PixelWord (*colour)(int, int);
  };
  const Case cases[] = {
      {"noise", 23, 17, 24, [](int x, int y) { return PixelWord((x * 2654435761u) ^ (y * 40503u) ^ (x * y * 97u)); }},
      {"few colours", 40, 12, 24, [](int x, int y) { return PixelWord(((x * 7 + y * 3) / 5 % 4) * 0x3F2F1Fu); }},
      {"diagonals", 31, 20, 15, [](int x, int y) { return PixelWord(((x + y) / 3 % 3) * 0x50A0F0u + ((x - 2 * y) / 4 % 2) * 0x080808u); }},
      {"one column", 1, 30, 24, [](int, int y) { return PixelWord(y / 4 % 3 * 0x112233u); }},
      {"one row", 50, 1, 15, [](int x, int) { return PixelWord(x / 3 * 0x0A0B0Cu); }},
  };
  for (const Case& c : cases) {
    SteppedSave save(MakePicture(c.width, c.height, c.colour), c.depth);
    save.stepUntil(kSaveBetweenPasses);
    std::vector<uint32_t> counted;
    for (int i = 0; i < kContextCount; ++i) {
      counted.push_back(save.ctx->ss.zeroCounts[i]);
      counted.push_back(save.ctx->ss.oneCounts[i]);
    }
    ASSERT_EQ(save.finish(), kResultOk) << c.name;

    // A decoder makes exactly the decisions that were coded; the plain one counts them.
    std::vector<uint32_t> coded(2 * kContextCount);
    gReferenceTally = coded.data();
    LoadInfo info{};
    CodecContext* load = CreateLoadContext(save.savedPath().c_str(), &info, kFlagSynchronous, nullptr);
    while (load->state != kStateDone) {
      StepCodec(load);
      if (load->state == kLoadDecodeRow) load->rowCoder = referenceDecodeRow;
    }
    ReleaseContext(load);
    gReferenceTally = nullptr;
    EXPECT_EQ(coded, counted) << c.name;
    std::vector<PixelWord> expected = PicturePixels(save.picture);
    if (c.depth == 15)
      for (PixelWord& p : expected) p &= 0xF8F8F8u;
    EXPECT_EQ(PicturePixels(info.picture), expected) << c.name;
    FreeGlobalBlock(info.picture);
    FreeGlobalBlock(info.comment);

    Bytes payload = SavedPayload(ReadFileBytes(save.savedPath()));
    ASSERT_GE(payload.size(), kProbabilityHeaderBytes) << c.name;
    for (int i = 0; i < kContextCount; ++i)
      EXPECT_EQ(ReadBigEndian16(&payload[size_t(2 * i)]), estimateZeroProbability(coded[size_t(2 * i)], coded[size_t(2 * i + 1)]))
          << c.name << " context " << i;
  }
}

// The decisions of tiny pictures, worked out by hand from the model, against what the
// counting pass counted in every context.
TEST(TwoPasses, DecisionsOfTinyPicturesWorkedOutByHand) {
  using Counts = std::map<int, uint32_t>;
  struct Case {
    const char* name;
    uint16_t depth;
    std::vector<std::vector<PixelWord>> rows;
    Counts zeros, ones;
  };
  const Case cases[] = {
      // A black start is a plain pixel; the first colour is predicted from black, the second
      // from the pixel above and the one on its left.
      {"two by two",
       24,
       {{0x000000, 0x0A1420}, {0x0A1420, 0x0B1421}},
       {{0, 1}, {1, 1}, {32, 1}, {33, 1}, {34, 1}, {35, 1}, {41, 1}, {43, 1}, {48, 2}, {49, 1}, {50, 1}, {51, 1},
        {56, 1}, {57, 1}, {59, 1}, {64, 2}, {65, 1}, {66, 1}, {67, 1}, {72, 2}, {73, 1}, {74, 1}},
       {{0, 1}, {1, 1}, {16, 2}, {32, 1}, {36, 1}, {40, 1}, {42, 1}, {49, 1}, {52, 1}, {56, 1}, {58, 1}, {65, 1},
        {68, 1}, {75, 1}, {80, 1}}},
      // In one column the left neighbour of column 0 is the pixel above.
      {"one column",
       24,
       {{0x102030}, {0x405060}},
       {{32, 2}, {33, 2}, {34, 2}, {35, 2}, {36, 2}, {37, 1}, {41, 2}, {42, 2}, {43, 2}, {44, 1}, {45, 1}, {48, 1},
        {49, 1}, {50, 1}, {51, 1}, {52, 1}, {57, 1}, {58, 1}, {59, 1}, {60, 1}, {64, 1}, {65, 1}, {66, 1}, {67, 1},
        {68, 1}, {72, 1}, {73, 1}, {74, 1}, {75, 1}, {76, 1}},
       {{0, 1}, {1, 1}, {16, 2}, {37, 1}, {38, 1}, {40, 2}, {44, 1}, {48, 1}, {53, 1}, {56, 1}, {64, 1}, {69, 1},
        {80, 1}}},
      // Five-bit components: green 31 from 0, then red and blue predicted exactly.
      {"fifteen bits",
       15,
       {{0xFFFFFF}},
       {{32, 1}, {33, 1}, {34, 1}, {35, 1}, {36, 1}, {40, 1}, {41, 1}, {42, 1}, {43, 1}, {44, 1}},
       {{0, 1}, {16, 1}, {37, 1}, {48, 1}, {64, 1}}},
  };
  for (const Case& c : cases) {
    MemoryHandle picture = MakePicture(int(c.rows[0].size()), int(c.rows.size()),
                                       [&c](int x, int y) { return c.rows[size_t(y)][size_t(x)]; });
    SteppedSave save(picture, c.depth);
    save.stepUntil(kSaveBetweenPasses);
    for (int i = 0; i < kContextCount; ++i) {
      EXPECT_EQ(save.ctx->ss.zeroCounts[i], c.zeros.count(i) ? c.zeros.at(i) : 0u) << c.name << " zeros in " << i;
      EXPECT_EQ(save.ctx->ss.oneCounts[i], c.ones.count(i) ? c.ones.at(i) : 0u) << c.name << " ones in " << i;
    }
  }
}
