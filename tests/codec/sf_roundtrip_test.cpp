// Z5SF pictures through the library's entry points: saved to a file, loaded back, and hostile
// Z5SF blocks in files that the loader must survive.
#include "codec/zag5.h"
#include "platform/memory.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

using ColourOf = std::function<PixelWord(int, int)>;

// Unsigned arithmetic wraps modulo 2^32, so the result is the same on every run. The final shift
// by 8 leaves 24 bits, which keeps the top byte of the PixelWord zero.
PixelWord Hash(int x, int y) {
  uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
  h ^= h >> 15;
  return (h * 2246822519u) >> 8;
}

// Sizes and colour functions that both depths go through. The stripe case changes direction every
// 15 rows: x keeps edges vertical, x - y moves them one pixel right per row, x + 2 * y two pixels
// left, and x - 2 * y two pixels right.
const PictureCase kCases[] = {
    {"noise", 61, 47, Hash},
    {"few colours", 120, 80, [](int x, int y) { return kFourColours[Hash(x, y) % 4]; }},
    {"stripes in every chain direction", 90, 60,
     [](int x, int y) { return y < 15 ? FourColourBand(x) : y < 30 ? FourColourBand(x - y) : y < 45 ? FourColourBand(x + 2 * y) : FourColourBand(x - 2 * y); }},
    {"alternating columns", 70, 50, [](int x, int) { return x % 2 ? 0xF0F0F0u : 0x0F0F0Fu; }},
    {"flat", 200, 30, [](int, int) { return 0x123456u; }},
    {"one row", 70, 1, Hash},
    {"one column", 1, 70, [](int, int y) { return kFourColours[y % 3]; }},
};

class SfRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override { baseline_ = LiveBlockCount(); }
  // Runs after the test body, so a test has to free its pictures, and the blocks a load hands
  // back, before it returns.
  void TearDown() override { EXPECT_EQ(LiveBlockCount(), baseline_); }

  // Loads `path` and returns its pixels; the load must succeed.
  std::vector<PixelWord> load(const std::string& path, uint16_t depth, int width, int height) {
    LoadInfo info{};
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. After a failed load the zeroed info leads to an empty vector, which the
    // caller's comparison then reports.
    EXPECT_EQ(LoadPicture(path.c_str(), &info, kFlagSynchronous, nullptr), kResultOk);
    EXPECT_EQ(info.depth, depth);
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    std::vector<PixelWord> pixels = info.picture ? PicturePixels(info.picture) : std::vector<PixelWord>{};
    FreeGlobalBlock(info.picture);
    FreeGlobalBlock(info.comment);
    return pixels;
  }

  ScratchDir dir_;
  long baseline_ = 0;
};

TEST_F(SfRoundTripTest, PicturesComeBackThroughFiles) {
  for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
    for (const PictureCase& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " at depth " + std::to_string(depth));
      MemoryHandle picture = MakePicture(c.width, c.height, c.colour);
      std::vector<PixelWord> want = PicturePixels(picture);
      // Depth 15 keeps the top five bits of each component, so 0x123456 is expected back as
      // 0x103050.
      if (depth == 15)
        for (PixelWord& p : want) p &= 0xF8F8F8u;
      SaveInfo info = MakeSaveInfo(picture, "Z5SF", depth);
      // The save puts its own extension in place of the given one: pic.bmp is written as pic.Z5,
      // which is the name loaded next. Each round saves over the file of the round before.
      ASSERT_EQ(SavePicture(dir_.path("pic.bmp").c_str(), &info, kFlagSynchronous, nullptr), kResultOk);
      EXPECT_EQ(load(dir_.path("pic.Z5"), depth, c.width, c.height), want);
      FreeGlobalBlock(picture);
    }
  }
}

// A block placed inside the canvas lands at its place; the rest of the canvas stays black.
TEST_F(SfRoundTripTest, PlacedBlockLandsAtItsPlace) {
  MemoryHandle picture = MakePicture(20, 10, Hash);
  std::vector<PixelWord> source = PicturePixels(picture);
  SaveInfo info = MakeSaveInfo(picture, "Z5SF", 24);
  info.blockX = 7;
  info.blockY = 3;
  ASSERT_EQ(SavePicture(dir_.path("placed.z5").c_str(), &info, kFlagSynchronous, nullptr), kResultOk);
  // The canvas grows to reach the block's far corner: 7 + 20 = 27 wide and 3 + 10 = 13 high.
  std::vector<PixelWord> got = load(dir_.path("placed.Z5"), 24, 27, 13);
  // Fatal, because the loops below index got by canvas position.
  ASSERT_EQ(got.size(), size_t(27 * 13));
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 27; ++x) {
      // Two lower bounds are enough, since the block ends at the right and bottom edges. Canvas
      // (7, 3) reads source[0] and (26, 12) reads source[9 * 20 + 19], its last pixel.
      bool inside = x >= 7 && y >= 3;
      EXPECT_EQ(got[size_t(y) * 27 + x], inside ? source[size_t(y - 3) * 20 + (x - 7)] : 0u) << x << "," << y;
    }
  FreeGlobalBlock(picture);
}

// Damaged Z5SF blocks load without harm: the rows they yield are whatever the bits say, the
// load completes, and nothing leaks.
TEST_F(SfRoundTripTest, HostileBlocksInFilesLoad) {
  MemoryHandle picture = MakePicture(30, 20, [](int x, int y) { return kFourColours[Hash(x, y) % 4]; });
  SaveInfo saved = MakeSaveInfo(picture, "Z5SF", 24);
  ASSERT_EQ(SavePicture(dir_.path("good.z5").c_str(), &saved, kFlagSynchronous, nullptr), kResultOk);
  Bytes good = SavedPayload(ReadFileBytes(dir_.path("good.Z5")));
  FreeGlobalBlock(picture);

  std::mt19937 rng(5);
  Bytes random(200);
  for (uint8_t& b : random) b = uint8_t(rng());
  struct Hostile {
    const char* name;
    Bytes payload;
    int64_t lengthOverride;
  };
  const Hostile cases[] = {
      {"truncated", Bytes(good.begin(), good.begin() + good.size() / 3), -1},
      {"length beyond the end of the file", good, 26 + int64_t(good.size()) + 5000},
      {"all one-bits", Bytes(64, 0xFF), -1},
      {"random bytes", random, -1},
      {"no payload", Bytes{}, -1},
      {"shorter than its header", Bytes{}, 10},
  };
  // The good payload was coded at depth 24, so the cases built from it are also decoded at a depth
  // they weren't written for.
  for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
    for (const Hostile& h : cases) {
      SCOPED_TRACE(std::string(h.name) + " at depth " + std::to_string(depth));
      FileLayout layout;
      layout.depth = depth;
      layout.width = 32;
      layout.height = 20;
      BlockLayout block;
      block.type = "Z5SF";
      block.width = 30;
      block.height = 20;
      // With 30 columns from x = 1 on a canvas 32 wide, columns 0 and 31 stay outside the block.
      block.x = 1;
      block.payload = h.payload;
      block.lengthOverride = h.lengthOverride;
      layout.blocks.push_back(block);
      WriteFileBytes(dir_.path("bad.Z5"), BuildZag5File(layout));
      // load() also expects success and the canvas size, so even an empty payload must give all
      // 640 pixels.
      EXPECT_EQ(load(dir_.path("bad.Z5"), depth, 32, 20).size(), size_t(32 * 20));
    }
  }
}

}  // namespace
