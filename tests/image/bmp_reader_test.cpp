/*
 * Loads BMP files, both stored fixtures and files built byte by byte in memory, and compares the
 * resulting packed picture with known pixels, header fields and block counts. BmpBuilder lays out
 * a file, LoadBytes writes it to a temporary file and runs the reader on it, and ExpectPlainHeader
 * checks the form in which accepted pictures must come out. The tests for refused files look for a
 * null handle and use the block counters to tell an early refusal from one that allocated first,
 * and to catch leaks. Handles pass to the test that loaded them, which frees them with
 * FreeGlobalBlock.
 */
#include "image/bmp_reader.h"
#include "image/dib.h"
#include "platform/memory.h"

#include "image_test_support.h"
#include "tests/support/block_count_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using testsupport::ColourAt;
using testsupport::FixturePath;
using testsupport::ReadPlainPpm;
using testsupport::TempFile;

namespace {

// The top byte is widened to unsigned before its shift: as a promoted int, a byte of 0x80 or more
// moved up 24 bits would reach the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

using BmpTest = BlockCountTest;

// Every picture the reader hands on has the plain header the rest of the system assumes.
void ExpectPlainHeader(MemoryHandle h, uint16_t bitCount, uint32_t tableEntries) {
  DibInfo info;
  GetDibInfo(h, &info);
  EXPECT_EQ(info.bitCount, bitCount);
  // The pixels follow a 40-byte header and 4-byte table entries with no gap: 2 entries give 48,
  // 256 give 1064, and a 24-bit picture without a table gives 40.
  EXPECT_EQ(info.bitsOffset, 40 + 4 * tableEntries);
  const uint8_t* p = static_cast<const uint8_t*>(BlockLock(h));
  EXPECT_EQ(Le32(p), 40u);
  // Read as signed, so a top-down source, whose stored height is negative, passes only if the
  // reader has turned its rows bottom-up.
  EXPECT_GT(int32_t(Le32(p + 8)), 0);
  EXPECT_EQ(Le32(p + 16), 0u);                                  // BI_RGB
  // The size must be that of the unpacked rows, even when the source header held 0 or the length
  // of its run-length data.
  EXPECT_EQ(Le32(p + 20), info.bytesPerRow * uint32_t(info.height));
  BlockUnlock(h);
  // A lower bound only: the block may be larger than header, table and rows together, but must not
  // be smaller.
  EXPECT_GE(BlockSize(h), size_t(info.bitsOffset) + size_t(info.bytesPerRow) * info.height);
}

TEST_F(BmpTest, FixturesLoadToTheirSourcePixels) {
  struct Case { const char* bmp; const char* source; uint16_t bitCount; uint32_t tableEntries; };
  // bitCount and tableEntries describe the loaded picture, not the file: 16-bit and 32-bit sources
  // come out as 24 bits without a table, and run-length data as plain 8-bit rows.
  const Case cases[] = {
      {"bits1.bmp", "mono_13x5.ppm", 1, 2},
      {"bits1_v4.bmp", "mono_13x5.ppm", 1, 2},           // 108-byte header
      {"bits4.bmp", "few_9x5.ppm", 4, 16},
      {"bits4_clrused0.bmp", "few_9x5.ppm", 4, 16},
      {"bits4_os2.bmp", "few_9x5.ppm", 4, 16},           // 12-byte header, 3-byte entries
      {"bits8.bmp", "many_11x6.ppm", 8, 256},
      {"bits8_v5.bmp", "many_11x6.ppm", 8, 256},         // 124-byte header
      {"bits8_rle.bmp", "many_11x6.ppm", 8, 256},
      {"bits24.bmp", "safe_13x7.ppm", 24, 0},
      {"bits24_v5.bmp", "safe_13x7.ppm", 24, 0},
      {"bits24_topdown.bmp", "safe_13x7.ppm", 24, 0},
      {"bits32_v5.bmp", "safe_13x7.ppm", 24, 0},
      {"bits16_v5.bmp", "safe_13x7.ppm", 24, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bmp);
    testsupport::RgbPicture expected = ReadPlainPpm(FixturePath(c.source));
    ASSERT_GT(expected.pixels.size(), 0u);
    MemoryHandle h = LoadBmpHandle(FixturePath(c.bmp).c_str());
    ASSERT_NE(h, nullptr);
    ExpectPlainHeader(h, c.bitCount, c.tableEntries);
    DibInfo info;
    GetDibInfo(h, &info);
    ASSERT_EQ(uint32_t(info.width), expected.width);
    ASSERT_EQ(uint32_t(info.height), expected.height);
    int wrong = 0;
    for (uint32_t y = 0; y < expected.height; ++y)
      for (uint32_t x = 0; x < expected.width; ++x) {
        PixelWord want = expected.pixels[y * expected.width + x];
        PixelWord got = ColourAt(h, x, y);
        // The counter moves only on a mismatch, since && stops at equal pixels. The first three
        // are printed, and the total is checked after the loops, so a wholly wrong picture does
        // not flood the log.
        if (got != want && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " not " << want;
      }
    EXPECT_EQ(wrong, 0);
    FreeGlobalBlock(h);
  }
}

// The return value is 0 although no picture results, so it does not tell success from refusal; a
// caller has to look at the handle. Only the missing file in the next test gives -1.
TEST_F(BmpTest, FixtureWithMissingMasksGivesNoPicture) {
  DibImage image;
  EXPECT_EQ(ReadBmpFile(&image, FixturePath("bits16_nomasks.bmp").c_str()), 0);
  EXPECT_EQ(image.handle, nullptr);
}

TEST_F(BmpTest, MissingFileIsMinusOneAndLeavesTheObjectEmpty) {
  DibImage image;
  EXPECT_EQ(ReadBmpFile(&image, FixturePath("no_such_file.bmp").c_str()), -1);
  EXPECT_EQ(image.handle, nullptr);
  EXPECT_EQ(image.width, 0);
  // LoadBmpHandle has no status to return, so a missing file and a refused one look the same
  // through it.
  EXPECT_EQ(LoadBmpHandle(FixturePath("no_such_file.bmp").c_str()), nullptr);
}

// A BMP file put together field by field; pixelsAt 0 means "directly after the tables".
struct BmpBuilder {
  uint32_t headerSize = 40;
  int32_t width = 1, height = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0, sizeImage = 0, clrUsed = 0;
  int64_t pixelsAt = -1;          // -1: after the tables
  std::vector<uint8_t> tables;    // masks and colour table as stored
  std::vector<uint8_t> pixels;

  // The offsets written here count from the start of the file, so a field at 4 in the info header
  // lands at 14 + 4 = 18. Fields not set stay 0, among them the file size at offset 2, and files
  // built this way must still load.
  std::vector<uint8_t> bytes() const {
    // Room for at least a 40-byte header is taken at first, whichever header is written; the
    // resize below brings it to the stated size.
    std::vector<uint8_t> b(14 + std::max<uint32_t>(headerSize, 40), 0);
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> 8 * i); };
    auto put16 = [&](size_t at, uint16_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); };
    b[0] = 'B', b[1] = 'M';
    // With a 40-byte header and 16 table entries the pixels start at 14 + 40 + 64 = 118. A
    // pixelsAt of 0 or more replaces only the stored offset; the pixel bytes themselves still
    // follow the tables.
    uint32_t offBits = pixelsAt >= 0 ? uint32_t(pixelsAt) : uint32_t(14 + headerSize + tables.size());
    put32(10, offBits);
    put32(14, headerSize);
    // The 12-byte core header holds width and height in 16 bits each and has no compression, image
    // size or table count, so those three members have no effect with it.
    if (headerSize == 12) {
      put16(18, uint16_t(width)), put16(20, uint16_t(height)), put16(22, 1), put16(24, bitCount);
    } else {
      // A negative width or height is stored as its two's complement, so a height of -2 becomes
      // 0xFFFFFFFE, the mark of top-down rows.
      put32(18, uint32_t(width)), put32(22, uint32_t(height)), put16(26, 1), put16(28, bitCount);
      put32(30, compression), put32(34, sizeImage), put32(46, clrUsed);
    }
    // For a core header this cuts the buffer from 54 bytes to 26, so that the table starts
    // directly behind the header.
    b.resize(14 + headerSize);
    b.insert(b.end(), tables.begin(), tables.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  }
};

// Entry i has blue, green and red all equal to i, so an index can be read back from its colour: 15
// shows as 0x0F0F0F.
std::vector<uint8_t> GreyTable(int entries) {
  std::vector<uint8_t> t;
  for (int i = 0; i < entries; ++i) t.insert(t.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  return t;
}

// Expects status 0 for refused files too, since the file does exist; refusal shows only as a null
// handle. The caller frees what is returned.
MemoryHandle LoadBytes(const std::vector<uint8_t>& bytes) {
  TempFile file(bytes);
  DibImage image;
  EXPECT_EQ(ReadBmpFile(&image, file.name().c_str()), 0);
  return image.handle;
}

TEST_F(BmpTest, ShortTableAtEightBitsGivesSixteenEntriesAndFillsInTheImageSize) {
  BmpBuilder b;
  b.width = 3, b.height = 2, b.bitCount = 8, b.clrUsed = 16, b.sizeImage = 0;
  b.tables = GreyTable(16);
  // Rows are stored bottom first and padded to 4 bytes, so 1, 2, 15 is the row at y = 1 and 7, 8,
  // 9 the one at y = 0. GetDibPixel counts y from the top.
  b.pixels = {1, 2, 15, 0, /* top row */ 7, 8, 9, 0};
  MemoryHandle h = LoadBytes(b.bytes());
  ASSERT_NE(h, nullptr);
  ExpectPlainHeader(h, 8, 16);
  DibInfo info;
  GetDibInfo(h, &info);
  EXPECT_EQ(info.bitsOffset, 104u);
  EXPECT_EQ(GetDibPixel(h, 0, 0), 7u);
  EXPECT_EQ(GetDibPixel(h, 2, 1), 15u);
  EXPECT_EQ(ColourAt(h, 2, 1), 0x0F0F0Fu);
  FreeGlobalBlock(h);
}

TEST_F(BmpTest, MaskedPixelsBecomeTwentyFourBits) {
  auto le32 = [](std::initializer_list<uint32_t> v) {
    std::vector<uint8_t> out;
    for (uint32_t w : v) for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> 8 * i));
    return out;
  };
  struct Case { const char* name; uint16_t bitCount; uint32_t compression; std::vector<uint8_t> masks;
                std::vector<uint8_t> pixels; PixelWord first, second; };
  // Narrow channels are stretched to the full range, not just shifted: 0x7C1F has red and blue at
  // 31 of 31, giving 0xFF00FF, and 0x0020 under 5-6-5 masks has green at 1 of 63, giving 4. With
  // the alpha masks, the bytes 80 11 22 33 read as 0x33221180; red is taken from bits 8 to 15 and
  // so on, giving 0x112233, and the alpha value 0x80 is dropped.
  const Case cases[] = {
      {"16-bit default 5-5-5", 16, 0, {}, {0x1F, 0x7C, 0xE0, 0x03, 0, 0}, 0xFF00FF, 0x00FF00},
      {"16-bit 5-6-5 masks", 16, 3, le32({0xF800, 0x07E0, 0x001F}), {0x00, 0xF8, 0x20, 0x00, 0, 0},
       0xFF0000, 0x000400},
      {"32-bit default 8-8-8", 32, 0, {}, {0x11, 0x22, 0x33, 0x44, 0xFF, 0xFE, 0xFD, 0x00}, 0x332211, 0xFDFEFF},
      {"32-bit masks with alpha", 32, 6, le32({0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}),
       {0x80, 0x11, 0x22, 0x33, 0, 0, 0, 0}, 0x112233, 0},
      {"10-bit channels keep their top 8 bits", 32, 3, le32({0x3FF00000, 0x000FFC00, 0x000003FF}),
       {0xFF, 0x03, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}, 0x0000FF, 0xFF0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpBuilder b;
    b.width = 2, b.height = 1, b.bitCount = c.bitCount, b.compression = c.compression;
    // Masks take the place of the colour table behind the 40-byte header, and the pixel offset
    // moves with them: 66 after three masks, 70 after four.
    b.tables = c.masks;
    b.pixels = c.pixels;
    MemoryHandle h = LoadBytes(b.bytes());
    ASSERT_NE(h, nullptr);
    ExpectPlainHeader(h, 24, 0);
    EXPECT_EQ(GetDibPixel(h, 0, 0), c.first);
    EXPECT_EQ(GetDibPixel(h, 1, 0), c.second);
    FreeGlobalBlock(h);
  }
}

TEST_F(BmpTest, RunLengthDataDecodes) {
  struct Case { const char* name; uint16_t bitCount; uint32_t compression; uint32_t width, height;
                std::vector<uint8_t> data; std::vector<std::vector<uint8_t>> rows; };   // rows top first
  // Data runs from the bottom row up. In the first case 3, 7 writes three 7s, then 0, 3 announces
  // three literal bytes and a pad byte; 1 and 2 fill the row of five and the 9 is dropped. In the
  // second, 0, 2, 2, 1 moves two right and one up, and the pixels passed over stay 0. A run that
  // is too long stops at the edge and does not wrap into the next row.
  const Case cases[] = {
      {"RLE8 runs and a literal with padding", 8, 1, 5, 2,
       {3, 7, 0, 3, 1, 2, 9, 0, /*eol*/ 0, 0, 5, 4, /*eob*/ 0, 1},
       {{4, 4, 4, 4, 4}, {7, 7, 7, 1, 2}}},
      {"RLE8 move and early end", 8, 1, 4, 3,
       {0, 2, 2, 1, 2, 6, 0, 1},
       {{0, 0, 0, 0}, {0, 0, 6, 6}, {0, 0, 0, 0}}},
      {"RLE8 run past the right edge is clipped", 8, 1, 3, 2,
       {9, 5, 0, 0, 1, 8, 0, 1},
       {{8, 0, 0}, {5, 5, 5}}},
      {"RLE4 alternating run and literal", 4, 2, 7, 1,
       {3, 0x12, 0, 4, 0xAB, 0xCD, 0, 1},
       {{1, 2, 1, 0xA, 0xB, 0xC, 0xD}}},
      {"RLE4 odd literal pads to a word", 4, 2, 4, 2,
       {0, 3, 0x56, 0x70, 0, 0, 4, 0xEE, 0, 1},
       {{0xE, 0xE, 0xE, 0xE}, {5, 6, 7, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpBuilder b;
    b.width = int32_t(c.width), b.height = int32_t(c.height), b.bitCount = c.bitCount;
    b.compression = c.compression;
    // A full table, 16 or 256 entries, with clrUsed left at 0, so the reader has to derive the
    // count from the bit depth.
    b.tables = GreyTable(1 << c.bitCount);
    b.pixels = c.data;
    // This is the packed length, 14 bytes in the first case, while the loaded header must state
    // 16: two rows of 5 pixels padded to 8 bytes.
    b.sizeImage = uint32_t(c.data.size());
    MemoryHandle h = LoadBytes(b.bytes());
    ASSERT_NE(h, nullptr);
    ExpectPlainHeader(h, c.bitCount, 1u << c.bitCount);
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x)
        EXPECT_EQ(GetDibPixel(h, x, y), c.rows[y][x]) << "pixel " << x << "," << y;
    FreeGlobalBlock(h);
  }
}

// Files that must give no picture. `allocates` says whether the reader may get as far as
// allocating before it finds the fault; a header fault must be found before.
TEST_F(BmpTest, HostileFilesGiveNoPictureAndLeakNothing) {
  // A sound 2 x 2 picture with no byte to spare: 14 + 40 + 1024 + 8 = 1086 bytes. Each case built
  // from it changes only what it tests, so the refusal can be traced to that change.
  auto base = [] {
    BmpBuilder b;
    b.width = 2, b.height = 2, b.bitCount = 8;
    b.tables = GreyTable(256);
    b.pixels.assign(8, 1);
    return b;
  };
  struct Case { const char* name; std::vector<uint8_t> bytes; bool allocates; };
  std::vector<Case> cases;
  // Cases added this way must be refused without a single allocation; those that may allocate are
  // pushed directly with true.
  auto add = [&](const char* name, BmpBuilder b) { cases.push_back({name, b.bytes(), false}); };
  std::vector<uint8_t> good = base().bytes();

  cases.push_back({"empty file", {}, false});
  cases.push_back({"ends inside the file header", {'B', 'M', 0, 0, 0}, false});
  cases.push_back({"ends inside the info header", std::vector<uint8_t>(good.begin(), good.begin() + 30), false});
  {
    std::vector<uint8_t> notBm = good;
    notBm[0] = 'P', notBm[1] = 'K';
    cases.push_back({"does not start with BM", notBm, false});
  }
  // The cut leaves 500 of the table's 1024 bytes, which is 125 of 256 entries.
  cases.push_back({"ends inside the colour table", std::vector<uint8_t>(good.begin(), good.begin() + 54 + 500), false});
  cases.push_back({"one pixel byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), false});
  for (uint32_t size : {0u, 11u, 16u, 39u, 0xFFFFFFFFu}) {
    std::vector<uint8_t> bytes = good;   // a sound file whose size field alone says otherwise
    for (int i = 0; i < 4; ++i) bytes[14 + i] = uint8_t(size >> 8 * i);
    cases.push_back({"odd header size", bytes, false});
  }
  { BmpBuilder b = base(); b.width = 0x10000; b.height = 0x10000; add("rows past 32 bits", b); }
  { BmpBuilder b = base(); b.bitCount = 24; b.tables.clear(); b.width = 30000; b.height = 30000;
    // The rows come to 90000 x 30000 = 2.7 billion bytes, which still fits in 32 unsigned bits, so
    // an overflow check alone would let this through; the size has to be compared with the file's
    // length.
    add("promises far more rows than the file has", b); }
  { BmpBuilder b = base(); b.width = 0; add("width 0", b); }
  { BmpBuilder b = base(); b.width = -2; add("negative width", b); }
  { BmpBuilder b = base(); b.height = 0; add("height 0", b); }
  { BmpBuilder b = base(); b.height = INT32_MIN; add("height INT32_MIN", b); }
  { BmpBuilder b = base(); b.clrUsed = 257; add("table above 256", b); }
  { BmpBuilder b = base(); b.bitCount = 4; b.clrUsed = 17; add("table above 2^bitCount", b); }
  { BmpBuilder b = base(); b.bitCount = 24; b.clrUsed = 300; b.tables.clear(); b.pixels.assign(16, 1);
    add("deep picture with a table above 256", b); }
  { BmpBuilder b = base(); b.pixelsAt = 100000; add("bfOffBits past the end", b); }
  { BmpBuilder b = base(); b.pixelsAt = 20; add("bfOffBits inside the header", b); }
  { BmpBuilder b = base(); b.bitCount = 2; add("2 bits per pixel", b); }
  { BmpBuilder b = base(); b.bitCount = 0; add("0 bits per pixel", b); }
  { BmpBuilder b = base(); b.compression = 4; add("JPEG inside", b); }
  { BmpBuilder b = base(); b.compression = 2; add("RLE4 at 8 bits", b); }
  { BmpBuilder b = base(); b.bitCount = 24; b.compression = 3; b.tables.clear(); add("masks at 24 bits", b); }
  { BmpBuilder b = base(); b.height = -2; b.compression = 1; b.pixels = {0, 1}; add("top-down RLE", b); }
  { BmpBuilder b = base(); b.compression = 1; b.width = 20000; b.height = 20000; b.pixels = {0, 1};
    // 400 million pixels are claimed by two bytes of data. Packed data may be shorter than its
    // picture, but a disproportion like this must be refused before any block is requested.
    add("RLE picture far larger than its data", b); }
  { BmpBuilder b = base(); b.compression = 1; b.sizeImage = 1000; b.pixels = {0, 1};
    add("RLE size past the end", b); }
  {
    BmpBuilder b = base();
    // The headers of these three are sound, and the fault shows only when the codes are read, so
    // blocks may exist by then and must be freed again.
    b.compression = 1;
    b.pixels = {2, 5, 0, 0, 2};   // one row, then a code cut in half
    cases.push_back({"RLE data ends inside a code", b.bytes(), true});
    b.pixels = {0, 5, 1, 2};      // a literal longer than the data
    cases.push_back({"RLE literal past the data", b.bytes(), true});
    // Missing rows are an error here because no end code was given; the early 0, 1 in
    // RunLengthDataDecodes is accepted and leaves its remaining rows 0.
    b.pixels = {2, 5, 0, 0};      // one row of two, then nothing
    cases.push_back({"RLE data ends before the last row", b.bytes(), true});
  }
  {
    BmpBuilder b = base();
    b.headerSize = 12;
    b.bitCount = 8;
    b.tables.assign(3 * 256, 0);
    // The table starts at 26, so an offset of 25 overlaps it by one byte.
    b.pixelsAt = 14 + 12 - 1;
    cases.push_back({"core header with its pixels before its table", b.bytes(), false});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two counters are needed: a block taken and freed again leaves the live count unchanged, and
    // only the allocation count shows that the reader went that far.
    long allocationsBefore = AllocationCount();
    EXPECT_EQ(LoadBytes(c.bytes), nullptr);
    // The flag permits allocation and does not demand it, so nothing is checked when it is set.
    if (!c.allocates) {
      EXPECT_EQ(AllocationCount(), allocationsBefore);
    }
    EXPECT_EQ(LiveBlockCount(), liveBefore);
  }
}

TEST_F(BmpTest, FailedAllocationsGiveNoPicture) {
  struct Case { const char* fixture; int allocations; };
  // The RLE file also needs a block for its compressed data; the 16-bit one for a source row.
  const Case cases[] = {{"bits24.bmp", 1}, {"bits8_rle.bmp", 2}, {"bits16_v5.bmp", 2}};
  for (const Case& c : cases) {
    // Each allocation fails in turn. When the second one fails, the first block is already held,
    // and the live count shows whether it was given back.
    for (int n = 1; n <= c.allocations; ++n) {
      SCOPED_TRACE(testing::Message() << c.fixture << " failing allocation " << n);
      FailNthAllocation(n);
      EXPECT_EQ(LoadBmpHandle(FixturePath(c.fixture).c_str()), nullptr);
      // Switched off before anything else loads, so that the failure cannot carry over into a
      // later load.
      FailNthAllocation(0);
      EXPECT_EQ(LiveBlockCount(), liveBefore);
    }
    // The same fixture must load once nothing fails, which shows that the null handles above came
    // from the failed allocations and not from the file.
    MemoryHandle h = LoadBmpHandle(FixturePath(c.fixture).c_str());
    EXPECT_NE(h, nullptr);
    FreeGlobalBlock(h);
  }
}

}  // namespace
