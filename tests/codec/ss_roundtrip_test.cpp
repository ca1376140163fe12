// Z5SS pictures through the entry points: round trips at both depths, files of several
// blocks, damaged and hostile payloads, and a quit in the middle of the coding pass.
#include "codec/blocks/arith_coder.h"
#include "codec/blocks/ss_model.h"
#include "codec/context.h"
#include "codec/zag5.h"
#include "platform/message_queue.h"
#include "platform/ticks.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {
using Pixels = std::vector<PixelWord>;
using Colour = std::function<PixelWord(int, int)>;

Pixels masked(Pixels pixels, uint16_t depth) { return KeptAtDepth(std::move(pixels), depth); }

class SsFiles : public ::testing::Test {
 protected:
  void SetUp() override { baseline_ = LiveBlockCount(); }
  void TearDown() override { EXPECT_EQ(LiveBlockCount(), baseline_); }

  // Saves a picture as Z5SS and returns the file's bytes.
  Bytes save(int width, int height, const Colour& colour, uint16_t depth, uint16_t x = 0, uint16_t y = 0) {
    MemoryHandle picture = MakePicture(width, height, colour);
    SaveInfo info = MakeSaveInfo(picture, "Z5SS", depth);
    info.blockX = x;
    info.blockY = y;
    EXPECT_EQ(SavePicture(dir_.path("saved.z5").c_str(), &info, kFlagSynchronous, nullptr), kResultOk);
    FreeGlobalBlock(picture);
    return ReadFileBytes(dir_.path("saved.Z5"));
  }

  // Loads a file; the picture's pixels, or nothing when the load did not succeed.
  Pixels load(const Bytes& file, int16_t expected = kResultOk) {
    std::string path = dir_.path("loaded.z5");
    WriteFileBytes(path, file);
    LoadInfo info{};
    EXPECT_EQ(LoadPicture(path.c_str(), &info, kFlagSynchronous, nullptr), expected);
    Pixels pixels = info.picture ? PicturePixels(info.picture) : Pixels{};
    FreeGlobalBlock(info.picture);
    FreeGlobalBlock(info.comment);
    return pixels;
  }

  static FileLayout canvas(uint16_t depth, uint16_t width, uint16_t height) {
    FileLayout file;
    file.depth = depth;
    file.width = width;
    file.height = height;
    return file;
  }
  static BlockLayout ssBlock(uint16_t width, uint16_t height, uint16_t x, uint16_t y, Bytes payload) {
    BlockLayout block;
    block.type = "Z5SS";
    block.width = width;
    block.height = height;
    block.x = x;
    block.y = y;
    block.payload = std::move(payload);
    return block;
  }

  ScratchDir dir_;
  long baseline_ = 0;
};

PixelWord noise(int x, int y) { return HashNoise(x, y); }

std::vector<PictureCase> pictureTable() {
  return {
      {"noise", 37, 23, noise},
      {"few colours", 50, 20, [](int x, int y) { return PixelWord(noise(x / 3, y / 2) % 5 * 0x2F4F6Fu); }},
      {"gradient", 64, 16, [](int x, int y) { return PixelWord(x * 4 << 16 | y * 16 << 8 | (x + y) * 3); }},
      {"vertical stripes", 70, 10, [](int x, int) { return x % 3 ? 0xFFFFFFu : 0x00FF00u; }},
      {"horizontal stripes", 20, 30, [](int, int y) { return y % 2 ? 0x123456u : 0xFEDCBAu; }},
      {"diagonal edges", 45, 25, [](int x, int y) { return PixelWord(((x + y) / 4 % 3) * 0x405060u + ((x - 2 * y + 100) / 5 % 2) * 0x0A0B0Cu); }},
      {"steep edges", 33, 33, [](int x, int y) { return PixelWord((x * 3 + y) / 7 % 4 * 0x3A3A3Au + ((x + 2 * y) / 9 % 2) * 0x900000u); }},
      {"one pixel wide", 1, 40, [](int, int y) { return PixelWord(noise(0, y / 3) % 3 * 0x7F7F7Fu); }},
      {"one row high", 69, 1, [](int x, int) { return PixelWord(noise(x / 2, 0) % 7 * 0x1F3F5Fu); }},
      {"black start", 12, 5, [](int x, int y) { return x + y < 6 ? 0u : 0x808080u; }},
      {"single pixel", 1, 1, [](int, int) { return 0xABCDEFu; }},
      {"low bits only", 16, 8, [](int x, int y) { return PixelWord((x ^ y) & 7) * 0x010101u; }},
      {"many colours per bucket", 64, 12, [](int x, int y) { return PixelWord(0x202020u + (x * 37 + y * 11) % 200); }},
  };
}
}

TEST_F(SsFiles, RoundTripsAtBothDepths) {
  for (uint16_t depth : {uint16_t(15), uint16_t(24)}) {
    for (const PictureCase& c : pictureTable()) {
      Pixels source;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) source.push_back(c.colour(x, y) & 0xFFFFFFu);
      EXPECT_EQ(load(save(c.width, c.height, c.colour, depth)), masked(source, depth)) << c.name << " at " << depth;
    }
  }
}

TEST_F(SsFiles, RoundTripsEveryWidthUpToSeventy) {
  for (int width = 1; width <= 70; ++width) {
    uint16_t depth = width % 2 ? 24 : 15;
    Colour colour = [width](int x, int y) { return PixelWord(noise(x / 2 + y % 3, (y + x / 5) / 2) % 6 * 0x28A0C8u + uint32_t(width)); };
    Pixels source;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < width; ++x) source.push_back(colour(x, y) & 0xFFFFFFu);
    EXPECT_EQ(load(save(width, 4, colour, depth)), masked(source, depth)) << "width " << width;
  }
}

TEST_F(SsFiles, BlocksAtDifferentPlacesBuildOneCanvas) {
  const int canvasWidth = 40, canvasHeight = 30;
  struct Placed {
    int width, height, x, y;
    Colour colour;
  };
  const std::vector<Placed> blocks = {
      {20, 30, 0, 0, noise},
      {20, 30, 20, 0, [](int x, int y) { return PixelWord((x + y) / 3 % 4 * 0x334455u); }},
      // Overlaps both and runs past the right and bottom edges, which cut it.
      {12, 9, 33, 24, [](int x, int) { return PixelWord(0x800000u + uint32_t(x)); }},
      {5, 5, 8, 3, [](int, int) { return 0x00FF7Fu; }},
  };
  for (uint16_t depth : {uint16_t(15), uint16_t(24)}) {
    FileLayout file = canvas(depth, canvasWidth, canvasHeight);
    Pixels expected(size_t(canvasWidth * canvasHeight), 0);
    for (const Placed& b : blocks) {
      Bytes payload = SavedPayload(save(b.width, b.height, b.colour, depth));
      file.blocks.push_back(ssBlock(uint16_t(b.width), uint16_t(b.height), uint16_t(b.x), uint16_t(b.y), payload));
      // A block of an unknown type between them is skipped.
      file.blocks.push_back(BlockLayout{"zzzz", 0, 0, 0, 0, 0, 0, 0, Bytes(40, 0xA5)});
      for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
          if (b.x + x < canvasWidth && b.y + y < canvasHeight)
            expected[size_t((b.y + y) * canvasWidth + b.x + x)] = b.colour(x, y) & 0xFFFFFFu;
    }
    EXPECT_EQ(load(BuildZag5File(file)), masked(expected, depth)) << depth;
  }
}

TEST_F(SsFiles, ShortenedPayloadsDecodeWithinTheirBytes) {
  Bytes payload = SavedPayload(save(30, 20, noise, 24));
  Pixels full = load(BuildZag5File([&] {
    FileLayout file = canvas(24, 30, 20);
    file.blocks.push_back(ssBlock(30, 20, 0, 0, payload));
    return file;
  }()));
  for (size_t keep : {size_t(0), size_t(1), size_t(100), size_t(256), size_t(257), payload.size() / 2, payload.size() - 1}) {
    FileLayout file = canvas(24, 30, 20);
    file.blocks.push_back(ssBlock(30, 20, 0, 0, Bytes(payload.begin(), payload.begin() + long(keep))));
    Pixels pixels = load(BuildZag5File(file));
    ASSERT_EQ(pixels.size(), full.size()) << keep;
    // Rows coded well before the cut still come out right.
    if (keep >= payload.size() / 2) {
      EXPECT_TRUE(std::equal(full.begin(), full.begin() + 30, pixels.begin())) << keep;
    }
  }
}

TEST_F(SsFiles, GarbagePayloadsStayInsideTheirBuffers) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 150; ++round) {
    uint16_t depth = round % 2 ? 15 : 24;
    uint16_t width = uint16_t(1 + rng() % 40), height = uint16_t(1 + rng() % 40);
    Bytes payload(rng() % 700);
    for (uint8_t& b : payload) b = uint8_t(rng() % 4 ? rng() : 0xFF);
    FileLayout file = canvas(depth, uint16_t(width + 3), height);
    file.blocks.push_back(ssBlock(width, height, uint16_t(rng() % 4), 0, payload));
    EXPECT_EQ(load(BuildZag5File(file)).size(), size_t((width + 3) * height)) << round;
  }
}

namespace {
// A payload with exactly the decisions a script makes: both passes over it, then the flush.
template <typename Script>
Bytes scriptedPayload(const Script& script) {
  Bytes out(4096);
  uint32_t zeros[kContextCount] = {}, ones[kContextCount] = {};
  uint16_t probabilities[kContextCount] = {};
  std::vector<uint16_t> split(kSplitTableEntries);
  std::vector<ZeroRunTables> runs(1);
  CodecContext ctx{};
  ctx.data = ctx.bytePos = out.data();
  ctx.dataEnd = out.data() + out.size();
  ctx.bitMask = 0x80;
  ctx.ss.zeroCounts = zeros;
  ctx.ss.oneCounts = ones;
  ctx.ss.zeroProbabilities = probabilities;
  ctx.ss.splitTable = split.data();
  ctx.ss.zeroRuns = runs.data();
  startEncoder(&ctx);
  DecisionCounter counter;
  fetchCoderState(&ctx, counter);
  script(counter);
  finishCountingPass(&ctx);
  ArithEncoder coder;
  fetchCoderState(&ctx, coder);
  script(coder);
  flushEncoder(coder);
  storeCoderState(&ctx, coder);
  out.resize(size_t(ctx.bytePos - out.data()) + (ctx.bitMask != 0x80 ? 1 : 0));
  return out;
}
}

// Streams no encoder writes: a cache index of 255, a 15-bit component code of 255 and chain
// steps out of the row. The decoder reads the index as 30 (the last used entry), the code
// as 31, and drops the chain claims.
TEST_F(SsFiles, OutOfRangeCodesAreClampedAndOutOfRowChainsDropped) {
  Bytes payload = scriptedPayload([](auto& e) {
    // Row 0, column 0: a change pixel with an explicit colour, green coded 255.
    encodeBit(e, 1, 0);
    encodeBit(e, 1, kHitAfterExplicitContext);
    encodeNumber(e, 255, kGreenBase);
    encodeNumber(e, 0, kRedBase);
    encodeNumber(e, 0, kBlueBase);
    encodeUnary(e, 4, chainBase(0), kChainLimit);   // offset -2: left of the row
    // Column 1: a cache hit at index 255.
    encodeBit(e, 1, 1);
    encodeBit(e, 0, kHitAfterExplicitContext);
    encodeNumber(e, 255, kCacheIndexBase);
    encodeUnary(e, 5, chainBase(0), kChainLimit);   // offset +2: right of the row
    // Row 1: two plain pixels, each with two change pixels among its neighbours.
    encodeBit(e, 0, 2);
    encodeBit(e, 0, 2);
  });
  FileLayout file = canvas(15, 2, 2);
  file.blocks.push_back(ssBlock(2, 2, 0, 0, payload));
  // Green 31 predicts red and blue 31 as well; the hit reads entry 30 of its bucket, black.
  EXPECT_EQ(load(BuildZag5File(file)), (Pixels{0xF8F8F8, 0, 0, 0}));
}

namespace {
void quitInSecondPass(uint16_t pass, uint16_t, uint16_t row, uint16_t) {
  if (pass != 2 || row != 2) return;
  PostQuit(7);
  // The driver looks at its queue once the tick count has moved on.
  uint32_t tick = TickCount();
  while (TickCount() == tick) {
  }
}

// The driver posts the quit again for the caller; the test is that caller.
bool takeQuit(uintptr_t* exitCode) {
  QueueMessage msg;
  bool found = false;
  while (TakeMessage(&msg))
    if (msg.message == kQuitMessage) {
      found = true;
      *exitCode = msg.wParam;
    }
  return found;
}
}

TEST_F(SsFiles, QuitDuringTheCodingPassWritesNothing) {
  MemoryHandle picture = MakePicture(16, 8, noise);
  SaveInfo info = MakeSaveInfo(picture, "Z5SS", 24);
  std::string target = dir_.path("kept.Z5");

  EXPECT_EQ(SavePicture(target.c_str(), &info, 0, quitInSecondPass), kResultQuit);
  uintptr_t exitCode = 0;
  EXPECT_TRUE(takeQuit(&exitCode));
  EXPECT_EQ(exitCode, 7u);
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(dir_.path(""))));

  const Bytes before = {'o', 'l', 'd'};
  WriteFileBytes(target, before);
  EXPECT_EQ(SavePicture(target.c_str(), &info, 0, quitInSecondPass), kResultQuit);
  EXPECT_TRUE(takeQuit(&exitCode));
  EXPECT_EQ(ReadFileBytes(target), before);
  FreeGlobalBlock(picture);
}
