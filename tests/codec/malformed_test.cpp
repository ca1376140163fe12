// Damaged ZAG5 files built from good ones: each load ends with a result code (or a sound
// picture), leaks nothing, and takes a number of steps bounded by the file and the canvas.
// Every step does at most one canvas row of work, so the step count is the work counter.
#include "codec/driver.h"
#include "codec/run.h"
#include "codec/zag5.h"
#include "platform/memory.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr int kWidth = 7, kHeight = 5;

PixelWord pattern(int x, int y) {
  if (x == 3 && y == 2) return 0x0000FF;
  return (x + y / 2) % 3 == 0 ? 0xC04010 : 0x10A0F0;
}

struct Coding {
  const char* type;
  uint16_t depth;
};
constexpr Coding kCodings[] = {{"Z5SF", 24}, {"Z5SS", 24}, {"Z5SF", 15}, {"Z5SS", 15}};

struct Outcome {
  int16_t result = 0;
  long steps = 0;
  int width = 0, height = 0;
  std::vector<PixelWord> pixels;
};

class MalformedTest : public ::testing::Test {
 protected:
  void SetUp() override { baseline_ = LiveBlockCount(); }
  void TearDown() override { SetPictureMemoryLimit(kDefaultPictureMemoryLimit); }

  // A file our own encoder wrote, with a comment.
  Bytes goodFile(const Coding& c) {
    MemoryHandle picture = MakePicture(kWidth, kHeight, pattern);
    SaveInfo info = MakeSaveInfo(picture, c.type, c.depth);
    char comment[] = "abc";
    info.comment = comment;
    EXPECT_EQ(SavePicture(dir_.path("good.bmp").c_str(), &info, kFlagSynchronous, nullptr), kResultOk);
    FreeGlobalBlock(picture);
    return ReadFileBytes(dir_.path("good.Z5"));
  }
  static std::vector<PixelWord> expectedPixels(uint16_t depth) {
    std::vector<PixelWord> pixels;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels.push_back(pattern(x, y) & (depth == 15 ? 0xF8F8F8 : 0xFFFFFF));
    return pixels;
  }

  // Loads the bytes one step at a time, as a synchronous run does, and checks the bounds that
  // hold for any file: a result code, no block left behind, and the work bound.
  Outcome load(const Bytes& file) {
    std::string path = dir_.path("m.z5");
    WriteFileBytes(path, file);
    LoadInfo info;
    CodecContext* ctx = CreateLoadContext(path.c_str(), &info, kFlagSynchronous, nullptr);
    Outcome out;
    // A directory entry takes 8 bytes at least; each block can cost a step per canvas row and
    // three more; the header, buffers, end and finish cost a few.
    long canvasRows = file.size() >= 120 ? ReadBigEndian16(&file[118]) : 0;
    long bound = 8 + long(file.size() / 8 + 1) * (canvasRows + 3);
    while (ctx->state != kStateDone && out.steps <= bound) {
      StepCodec(ctx);
      ++out.steps;
    }
    EXPECT_LE(out.steps, bound);
    if (ctx->state != kStateDone) {
      FailRun(ctx, kResultQuit);
      while (ctx->state != kStateDone) StepCodec(ctx);
    }
    out.result = ReleaseContext(ctx);
    EXPECT_GE(out.result, kResultOk);
    EXPECT_LE(out.result, kResultUnsupported);
    EXPECT_EQ(info.result, out.result);
    MemoryHandle picture = info.picture, comment = info.comment;
    if (out.result == kResultOk) {
      EXPECT_NE(picture, nullptr);
      out.width = info.width;
      out.height = info.height;
      out.pixels = PicturePixels(picture);
    } else {
      EXPECT_EQ(picture, nullptr);
      EXPECT_EQ(comment, nullptr);
    }
    FreeGlobalBlock(picture);
    FreeGlobalBlock(comment);
    EXPECT_EQ(LiveBlockCount(), baseline_);
    return out;
  }

  ScratchDir dir_;
  long baseline_ = 0;
};

// Offsets in a file our encoder wrote with the comment "abc".
constexpr size_t kBlockAt = 124 + 4;
constexpr size_t kPayloadAt = kBlockAt + 26;

TEST_F(MalformedTest, GoodFilesLoadExactly) {
  for (const Coding& c : kCodings) {
    Outcome out = load(goodFile(c));
    EXPECT_EQ(out.result, kResultOk);
    EXPECT_EQ(out.pixels, expectedPixels(c.depth)) << c.type << c.depth;
  }
}

// A file that ends inside its header or comment has no header; one that ends anywhere after
// gives the canvas with what its blocks still hold.
TEST_F(MalformedTest, TruncationAtEveryOffset) {
  for (const Coding& c : kCodings) {
    Bytes good = goodFile(c);
    for (size_t n = 0; n < good.size(); ++n) {
      SCOPED_TRACE(testing::Message() << c.type << c.depth << " cut at " << n);
      Outcome out = load(Bytes(good.begin(), good.begin() + long(n)));
      if (n < kBlockAt) {
        EXPECT_EQ(out.result, kResultOpenFailed);
        continue;
      }
      ASSERT_EQ(out.result, kResultOk);
      EXPECT_EQ(out.width, kWidth);
      EXPECT_EQ(out.height, kHeight);
      // Only the end entry is gone: the payload is whole, and so is the picture.
      if (n >= good.size() - 8) {
        EXPECT_EQ(out.pixels, expectedPixels(c.depth));
      }
      // Without a whole block header there is no block, and the canvas stays black.
      if (n < kPayloadAt) {
        EXPECT_EQ(out.pixels, std::vector<PixelWord>(kWidth * kHeight, 0));
      }
    }
  }
}

TEST_F(MalformedTest, SingleBitFlipsInHeaderAndDirectory) {
  for (const Coding& c : {kCodings[0], kCodings[1]}) {
    Bytes good = goodFile(c);
    // The header, the comment, the block header and the end entry.
    std::vector<size_t> bytes;
    for (size_t i = 0; i < kPayloadAt; ++i) bytes.push_back(i);
    for (size_t i = good.size() - 8; i < good.size(); ++i) bytes.push_back(i);
    for (size_t i : bytes) {
      for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE(testing::Message() << c.type << " byte " << i << " bit " << bit);
        Bytes flipped = good;
        flipped[i] ^= uint8_t(1 << bit);
        load(flipped);
      }
    }
  }
}

// Block lengths below the block header end the directory before the block; a length past
// the end of the file is read as far as the file goes.
TEST_F(MalformedTest, BlockLengths) {
  struct Case {
    int64_t length;
    bool decodes;
  } cases[] = {{0, false}, {7, false}, {8, false}, {25, false}, {26, true}, {1 << 20, true}, {0xFFFFFFFF, true}};
  for (const Coding& c : kCodings) {
    Bytes good = goodFile(c);
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << c.type << c.depth << " length " << k.length);
      Bytes file = good;
      WriteBigEndian32(&file[kBlockAt + 4], uint32_t(k.length));
      Outcome out = load(file);
      ASSERT_EQ(out.result, kResultOk);
      if (!k.decodes || k.length == 26)
        EXPECT_EQ(out.pixels, std::vector<PixelWord>(kWidth * kHeight, 0));
      else
        EXPECT_EQ(out.pixels, expectedPixels(c.depth));
    }
  }
}

TEST_F(MalformedTest, CanvasSizes) {
  Bytes good = goodFile(kCodings[0]);
  struct Case {
    uint16_t width, height;
    bool withBlock;
    int16_t result;
  } cases[] = {
      {0, 0, false, kResultOk},
      {1, 65535, false, kResultOk},
      {65535, 1, false, kResultOk},
      {0, 0, true, kResultUnsupported},   // the block is wider than the canvas
      {1, 65535, true, kResultUnsupported},
      {65535, 65535, false, kResultNoMemory},
      {65535, 65535, true, kResultNoMemory},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.width << " x " << k.height << (k.withBlock ? " with" : " without") << " block");
    Bytes file = good;
    if (!k.withBlock) {
      file.resize(kBlockAt);
      file.insert(file.end(), 8, 0);
    }
    WriteBigEndian16(&file[116], k.width);
    WriteBigEndian16(&file[118], k.height);
    long allocations = AllocationCount();
    Outcome out = load(file);
    EXPECT_EQ(out.result, k.result);
    if (k.result == kResultOk) {
      EXPECT_EQ(out.width, k.width);
      EXPECT_EQ(out.height, k.height);
      EXPECT_TRUE(std::all_of(out.pixels.begin(), out.pixels.end(), [](PixelWord p) { return p == 0; }));
    }
    // A canvas over the limit is refused before its picture is asked for.
    if (k.result == kResultNoMemory) {
      EXPECT_LE(AllocationCount() - allocations, 3);
    }
  }
}

// The picture limit against the exact size of a 24-bit picture: header and padded rows.
TEST_F(MalformedTest, PictureMemoryLimit) {
  EXPECT_EQ(PictureMemoryLimit(), uint64_t(1) << 30);
  Bytes file = goodFile(kCodings[1]);
  uint64_t exact = 40 + 24 * kHeight;   // rows of 7 pixels are padded from 21 to 24 bytes
  SetPictureMemoryLimit(exact);
  EXPECT_EQ(PictureMemoryLimit(), exact);
  EXPECT_EQ(load(file).result, kResultOk);
  SetPictureMemoryLimit(exact - 1);
  EXPECT_EQ(load(file).result, kResultNoMemory);
  // Just over the default: 18919 rows of 56760 bytes.
  SetPictureMemoryLimit(kDefaultPictureMemoryLimit);
  WriteBigEndian16(&file[116], 18919);
  WriteBigEndian16(&file[118], 18919);
  EXPECT_EQ(load(file).result, kResultNoMemory);
}

TEST_F(MalformedTest, BlockPlacement) {
  struct Case {
    const char* what;
    uint16_t width, height, x, y;
    int16_t result;
    long maxSteps;
  } cases[] = {
      {"wider than the canvas", kWidth + 1, kHeight, 0, 0, kResultUnsupported, 20},
      {"right of the canvas", kWidth, kHeight, kWidth, 0, kResultOk, 8},
      {"far right of the canvas", kWidth, kHeight, 65535, 0, kResultOk, 8},
      {"below the canvas", kWidth, kHeight, 0, kHeight, kResultOk, 8},
      {"far below the canvas", kWidth, 65535, 0, 65535, kResultOk, 8},
      {"taller than the canvas", kWidth, 65535, 0, 0, kResultOk, 8 + kHeight},
      {"overlapping the bottom right corner", kWidth, kHeight, 3, 2, kResultOk, 8 + kHeight},
      {"no rows", kWidth, 0, 0, 0, kResultOk, 8},
      {"no columns", 0, kHeight, 0, 0, kResultOk, 8 + kHeight},
  };
  for (const Coding& c : kCodings) {
    Bytes good = goodFile(c);
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << c.type << c.depth << " block " << k.what);
      Bytes file = good;
      WriteBigEndian16(&file[kBlockAt + 10], k.width);
      WriteBigEndian16(&file[kBlockAt + 12], k.height);
      WriteBigEndian16(&file[kBlockAt + 14], k.x);
      WriteBigEndian16(&file[kBlockAt + 16], k.y);
      Outcome out = load(file);
      EXPECT_EQ(out.result, k.result);
      EXPECT_LE(out.steps, k.maxSteps);
      if (out.result != kResultOk) continue;
      std::vector<PixelWord> expected = expectedPixels(c.depth);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          bool covered = k.width == kWidth && k.height == kHeight && x >= k.x && y >= k.y;
          PixelWord want = covered ? expected[size_t((y - k.y) * kWidth + x - k.x)] : 0;
          if (covered || k.height == kHeight || k.y >= kHeight) {
            EXPECT_EQ(out.pixels[size_t(y * kWidth + x)], want) << x << "," << y;
          }
        }
    }
  }
}

TEST_F(MalformedTest, CommentAndPaletteExtensionThatRunPastTheFile) {
  FileLayout noZero;
  noZero.comment = "no end";
  Bytes commentFile = BuildZag5File(noZero);
  commentFile.resize(kFileHeaderSize + noZero.comment.size());

  auto withPalette = [](uint16_t count, size_t entryBytes) {
    FileLayout layout;
    layout.headerFlags = 1;
    layout.paletteExtension = {7, uint8_t(count >> 8), uint8_t(count)};
    layout.paletteExtension.resize(3 + entryBytes, 0x55);
    return BuildZag5File(layout);
  };
  struct Case {
    const char* what;
    Bytes file;
    int16_t result;
  } cases[] = {
      {"comment without its 0 byte", commentFile, kResultOpenFailed},
      {"palette count past the file", withPalette(0xFFFF, 30), kResultOpenFailed},
      {"palette count one entry past the file", withPalette(5, 3), kResultOpenFailed},
      {"palette that fits", withPalette(2, 6), kResultOk},
      {"empty palette", withPalette(0, 0), kResultOk},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(load(k.file).result, k.result);
  }
}

TEST_F(MalformedTest, DepthsTheCodecsCannotCode) {
  Bytes good = goodFile(kCodings[0]);
  for (uint16_t depth : {0, 8, 16, 32, 0xFFFF}) {
    SCOPED_TRACE(depth);
    Bytes file = good;
    WriteBigEndian16(&file[110], depth);
    long allocations = AllocationCount();
    EXPECT_EQ(load(file).result, kResultUnsupported);
    EXPECT_LE(AllocationCount() - allocations, 3);
  }
}

}  // namespace
