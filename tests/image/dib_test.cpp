/*
 * Checks the calls that create, describe, read, write and widen bitmaps held in a single memory
 * block: a header, a colour table for the indexed depths, then rows stored bottom up and padded to
 * four bytes. Many tests write through one route, raw bytes or row calls, and read back through
 * another, so that a matching mistake in a reader and its writer cannot cancel out. Raw access
 * goes through a lock, and several tests require the lock count to be back at zero before they
 * free the block. The starting colour table differs on Windows, so its checks are split by
 * platform.
 */
#include "image/dib.h"
#include "platform/memory.h"
#include "tests/support/block_count_test.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "image/dib_gdi.h"
#endif

#include <cstring>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The pointer is for use up to the matching BlockUnlock; tests that check BlockLockCount fail if
// either they or the called code leave a lock behind.
uint8_t* Lock(MemoryHandle h) { return static_cast<uint8_t*>(BlockLock(h)); }

// Writes the low byte first whatever the host's byte order, as bitmap header fields are stored:
// 0x12345678 becomes 78 56 34 12. Going byte by byte also means p needs no alignment.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

using DibTest = BlockCountTest;

// A row is its bits rounded up to whole 32-bit words: 33 pixels of 1 bit need two words, so 8
// bytes, and 3 pixels of 24 bits take 9 bytes padded to 12. Zero stands both for an empty row and
// for one too long to express.
TEST(DibGeometry, BytesPerRowPadsToFourBytes) {
  struct Case { uint32_t width, bitCount, expected; };
  const Case cases[] = {
      {1, 24, 4}, {3, 24, 12}, {5, 4, 4}, {33, 1, 8}, {32, 1, 4}, {7, 8, 8}, {0, 24, 0},
      {1, 32, 4}, {3, 16, 8},
      // 4 GiB rows cannot be described in 32 bits.
      {0xFFFFFFFFu, 32, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DibBytesPerRow(c.width, c.bitCount), c.expected) << c.width << "x" << c.bitCount;
}

// A used-colour count of 0 means the full table of 2^bitCount entries, and another count is taken
// as given, so 4 bits with 3 used gives 3. At 24 and 32 bits there is no table, even when the
// header names 7 colours.
TEST(DibGeometry, ColourTableEntries) {
  struct Case { uint32_t bitCount, clrUsed, expected; };
  const Case cases[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {8, 16, 16}, {4, 3, 3}, {24, 0, 0},
                        {24, 7, 0}, {32, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(DibColourTableEntries(c.bitCount, c.clrUsed), c.expected) << c.bitCount << "/" << c.clrUsed;
}

// The rows begin after the 40-byte header and four bytes per table entry. For 5x3 at 4 bits that
// is 40 + 16 * 4 = 104, followed by three rows of 4 bytes.
TEST_F(DibTest, CreateDibLaysOutHeaderTableAndRows) {
  struct Case { uint32_t width, height; uint16_t bitCount; uint32_t bitsOffset, bytesPerRow; };
  const Case cases[] = {
      {1, 1, 24, 40, 4},        {3, 2, 24, 40, 12},     {5, 3, 4, 40 + 64, 4},
      {33, 2, 1, 40 + 8, 8},    {7, 5, 8, 40 + 1024, 8}, {0, 0, 24, 40, 0},
  };
  for (const Case& c : cases) {
    MemoryHandle h = CreateDib(c.width, c.height, c.bitCount);
    ASSERT_NE(h, nullptr) << c.width << "x" << c.height << "x" << c.bitCount;
    DibInfo info;
    GetDibInfo(h, &info);
    EXPECT_EQ(info.handle, h);
    EXPECT_EQ(info.width, int32_t(c.width));
    EXPECT_EQ(info.height, int32_t(c.height));
    EXPECT_EQ(info.bitCount, c.bitCount);
    EXPECT_EQ(info.bitsOffset, c.bitsOffset);
    EXPECT_EQ(info.bytesPerRow, c.bytesPerRow);
    // Only a lower bound, so a block larger than requested still passes.
    EXPECT_GE(BlockSize(h), size_t(c.bitsOffset) + size_t(c.bytesPerRow) * c.height);

    const uint8_t* p = Lock(h);
    EXPECT_EQ(p[0], 40);                      // biSize
    EXPECT_EQ(p[12], 1);                      // biPlanes
    EXPECT_EQ(p[16], 0);                      // BI_RGB
    // The top byte is widened before the shift because a uint8_t promotes to int, where a value of
    // 0x80 or more shifted by 24 would reach the sign bit.
    uint32_t sizeImage = p[20] | p[21] << 8 | p[22] << 16 | uint32_t(p[23]) << 24;
    EXPECT_EQ(sizeImage, c.bytesPerRow * c.height);
    for (size_t i = c.bitsOffset; i < c.bitsOffset + size_t(c.bytesPerRow) * c.height; ++i)
      ASSERT_EQ(p[i], 0) << "pixel byte " << i;
    BlockUnlock(h);
    EXPECT_EQ(BlockLockCount(h), 0u);
    FreeGlobalBlock(h);
  }
}

// CreateDib is stricter than DibBytesPerRow, which does give row sizes for 16 and 32 bits. The
// width of 0x80000000 at 1 bit needs a row of only 0x10000000 bytes, so it is the signed header
// field that rules it out, not the size. At 24 bits, 0x60000000 pixels need 0x120000000 bytes,
// which would wrap to a plausible 0x20000000 in 32-bit arithmetic.
TEST_F(DibTest, CreateDibRefusesUnservedDepthsAndOversizedPictures) {
  struct Case { uint32_t width, height; uint16_t bitCount; };
  const Case cases[] = {
      {4, 4, 16}, {4, 4, 32}, {4, 4, 0}, {4, 4, 2},
      {70000, 70000, 24},            // 14.7 GB of rows
      {0x80000000u, 1, 1},           // does not fit a signed width
      {1, 0x80000000u, 1},
      {0x60000000u, 1, 24},          // a single row past 32 bits
  };
  for (const Case& c : cases)
    EXPECT_EQ(CreateDib(c.width, c.height, c.bitCount), nullptr)
        << c.width << "x" << c.height << "x" << c.bitCount;
}

TEST_F(DibTest, CreateDibReturnsNullWhenTheBlockCannotBeHad) {
  FailNthAllocation(1);
  EXPECT_EQ(CreateDib(8, 8, 24), nullptr);
}

#ifndef _WIN32
// The ramp spreads the levels evenly from 0 to 255, so the step is 255 / (entries - 1): 17 for 16
// entries, which puts entry 15 at exactly 255, and 1 for 256 entries.
TEST_F(DibTest, NewIndexedPictureGetsAGreyRamp) {
  struct Case { uint16_t bitCount; uint32_t index; uint8_t level; };
  const Case cases[] = {{1, 0, 0}, {1, 1, 255}, {4, 0, 0}, {4, 1, 17}, {4, 15, 255},
                        {8, 0, 0}, {8, 128, 128}, {8, 255, 255}};
  for (const Case& c : cases) {
    MemoryHandle h = CreateDib(2, 2, c.bitCount);
    ASSERT_NE(h, nullptr);
    const uint8_t* entry = Lock(h) + 40 + 4 * c.index;
    EXPECT_EQ(entry[0], c.level);
    EXPECT_EQ(entry[1], c.level);
    EXPECT_EQ(entry[2], c.level);
    EXPECT_EQ(entry[3], 0);
    FreeGlobalBlock(h);
  }
}
#endif

// Stores raw bytes into row y (counted from the top) of a picture.
void PokeRow(MemoryHandle h, uint32_t y, std::vector<uint8_t> bytes) {
  DibInfo info;
  GetDibInfo(h, &info);
  // Rows are stored bottom up: with height 3, y 0 lands in stored row 2 and y 1 in stored row 1.
  // Nothing is clipped here, so y must be below the height and the bytes must fit in one row.
  uint8_t* row = Lock(h) + info.bitsOffset + size_t(info.height - 1 - y) * info.bytesPerRow;
  std::memcpy(row, bytes.data(), bytes.size());
  BlockUnlock(h);
}

// The raw row bytes are set by hand so that the packing is checked without the library's own
// writer. At 1 bit, x 15 is byte 15 / 8 = 1 and bit 7 - 15 % 8 = 0; at 4 bits, x 3 is the low
// nibble of byte 1. At 24 bits the first byte is the lowest of the result, so 11 22 33 reads as
// 0x332211.
TEST_F(DibTest, GetDibPixelFollowsThePackingOfEachDepth) {
  struct Case { uint16_t bitCount; std::vector<uint8_t> row; uint32_t x; uint32_t expected; };
  const Case cases[] = {
      {1, {0x80}, 0, 1},                       // leftmost pixel is bit 7
      {1, {0x80}, 1, 0},
      {1, {0x00, 0x01}, 15, 1},
      {4, {0xA5}, 0, 0xA},                     // high nibble first
      {4, {0xA5}, 1, 0x5},
      {4, {0x00, 0x0C}, 3, 0xC},
      {8, {0x00, 0xFE}, 1, 0xFE},
      {24, {0x11, 0x22, 0x33}, 0, 0x332211},
      {24, {0, 0, 0, 0x80, 0xFF, 0x90}, 1, 0x90FF80},   // bytes read unsigned
  };
  for (const Case& c : cases) {
    MemoryHandle h = CreateDib(16, 3, c.bitCount);
    ASSERT_NE(h, nullptr);
    PokeRow(h, 1, c.row);
    EXPECT_EQ(GetDibPixel(h, c.x, 1), c.expected) << c.bitCount << " bits, x " << c.x;
    // The neighbouring rows must still read zero, which exposes a wrong row stride. Row 1 of 3 is
    // its own mirror image, so the vertical direction is left to RowZeroIsTheLastStoredRow.
    EXPECT_EQ(GetDibPixel(h, c.x, 0), 0u);
    EXPECT_EQ(GetDibPixel(h, c.x, 2), 0u);
    EXPECT_EQ(BlockLockCount(h), 0u);
    FreeGlobalBlock(h);
  }
}

// One 24-bit pixel takes 3 bytes padded to 4, so the stored rows start at offsets 40, 44 and 48.
// Each pixel is stored low byte first, so 0x0A0B0C appears as 0C 0B 0A.
TEST_F(DibTest, RowZeroIsTheLastStoredRow) {
  MemoryHandle h = CreateDib(1, 3, 24);
  ASSERT_NE(h, nullptr);
  const PixelWord top = 0x010203, bottom = 0x0A0B0C;
  SetDibRow(h, 0, 0, &top, 1);
  SetDibRow(h, 0, 2, &bottom, 1);
  const uint8_t* p = Lock(h);
  EXPECT_EQ(p[40 + 0], 0x0C);   // first stored row: y = height - 1
  EXPECT_EQ(p[40 + 2], 0x0A);
  EXPECT_EQ(p[40 + 8], 0x03);   // last stored row: y = 0
  EXPECT_EQ(p[40 + 10], 0x01);
  BlockUnlock(h);
  FreeGlobalBlock(h);
}

TEST_F(DibTest, GetDibPixelOutsideThePictureReadsZero) {
  MemoryHandle h = CreateDib(2, 2, 8);
  ASSERT_NE(h, nullptr);
  // Two 8-bit pixels are padded to a 4-byte row, so these 8 bytes cover both rows with their
  // padding. Filling the padding too means that a read at x 2 without a bounds check would return
  // 0xFF instead of 0.
  std::memset(Lock(h) + 40 + 1024, 0xFF, 8);
  BlockUnlock(h);
  EXPECT_EQ(GetDibPixel(h, 1, 1), 0xFFu);
  EXPECT_EQ(GetDibPixel(h, 2, 0), 0u);
  EXPECT_EQ(GetDibPixel(h, 0, 2), 0u);
  // Coordinates at the 32-bit maximum catch a check or an offset whose arithmetic wraps round to a
  // small value.
  EXPECT_EQ(GetDibPixel(h, 0xFFFFFFFFu, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(GetDibPixel(nullptr, 0, 0), 0u);
  FreeGlobalBlock(h);
}

// A pixel keeps only its low 24 bits: 0xFF123456 is stored as three bytes and comes back as
// 0x123456, with the top byte zero rather than restored.
TEST_F(DibTest, RowsRoundTripAndIgnoreTheTopByte) {
  MemoryHandle h = CreateDib(3, 2, 24);
  ASSERT_NE(h, nullptr);
  const PixelWord in[3] = {0xFF123456, 0x00ABCDEF, 0x7F000001};
  SetDibRow(h, 0, 1, in, 3);
  PixelWord out[3] = {};
  GetDibRow(h, 0, 1, out, 3);
  EXPECT_EQ(out[0], 0x123456u);
  EXPECT_EQ(out[1], 0xABCDEFu);
  EXPECT_EQ(out[2], 0x000001u);
  EXPECT_EQ(GetDibPixel(h, 1, 1), 0xABCDEFu);
  EXPECT_EQ(BlockLockCount(h), 0u);
  FreeGlobalBlock(h);
}

// Rows are copied several pixels at a time: every start column and length must land each
// pixel on its own three bytes and leave every other byte of the block as it was.
TEST_F(DibTest, RowsOfEveryLengthAndStartTouchOnlyTheirBytes) {
  // Thirteen pixels take 39 bytes, leaving one padding byte in each row, and row 1 has a neighbour
  // on both sides, so an overrun in either direction hits a byte that is compared.
  constexpr uint32_t kWidth = 13, kHeight = 3;
  for (uint32_t x = 0; x < 5; ++x)
    for (uint32_t count = 1; x + count <= kWidth; ++count) {
      SCOPED_TRACE(testing::Message() << "x " << x << " count " << count);
      MemoryHandle h = CreateDib(kWidth, kHeight, 24);
      ASSERT_NE(h, nullptr);
      size_t size = BlockSize(h);
      uint8_t* bytes = Lock(h);
      // A varied pattern over all rows and their padding makes a stray write visible, which a
      // block of zeros could hide.
      for (size_t i = 40; i < size; ++i) bytes[i] = uint8_t(i * 7 + 1);
      std::vector<uint8_t> before(bytes, bytes + size);
      BlockUnlock(h);

      std::vector<PixelWord> in(count);
      // Each pixel gets its own colour, so swapped or shifted pixels are noticed: for x 0 the
      // first two are 0xA5010203 and 0xA5020406. The largest, 13 * 0x010203 + x, stays within 24
      // bits, so the 0xA5 byte is intact and must be dropped by the store.
      for (uint32_t i = 0; i < count; ++i) in[i] = 0xA5000000u | (0x010203u * (i + 1) + x);
      SetDibRow(h, x, 1, in.data(), count);
      // The extra last word is a guard: GetDibRow must fill count words and leave this one alone.
      std::vector<PixelWord> out(count + 1, 0xDEADBEEF);
      GetDibRow(h, x, 1, out.data(), count);

      bytes = Lock(h);
      // Row 1 of 3 is stored second; 13 pixels take 40 bytes a row.
      const size_t rowStart = 40 + 40, first = rowStart + 3 * x, last = first + 3 * count;
      for (size_t i = 40; i < size; ++i) {
        if (i >= first && i < last) {
          // Maps a byte back to its pixel and colour byte. With x 1 and count 2 the range is 83 to
          // 88; byte 87 is 4 bytes in, so pixel 1, shift 8.
          uint32_t pixel = (i - first) / 3, shift = 8 * ((i - first) % 3);
          EXPECT_EQ(bytes[i], uint8_t(in[pixel] >> shift)) << "byte " << i;
        } else {
          EXPECT_EQ(bytes[i], before[i]) << "byte " << i;
        }
      }
      BlockUnlock(h);
      for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(out[i], in[i] & 0xFFFFFFu) << "pixel " << i;
      EXPECT_EQ(out[count], 0xDEADBEEFu);
      FreeGlobalBlock(h);
    }
}

// The count has to be limited by comparing it with width - x, not by forming x + count: 3 +
// 0xFFFFFFFF wraps to 2 and would look as if it were inside the width of 4. Both row calls must
// clip alike, so one stored figure serves the write and the read.
TEST_F(DibTest, RowCallsClipToThePicture) {
  constexpr PixelWord kCanary = 0xDEADBEEF;
  struct Case { uint16_t bitCount; uint32_t x, y, count, stored; };
  const Case cases[] = {
      {24, 0, 0, 4, 4}, {24, 1, 2, 2, 2},
      {24, 2, 1, 5, 2},      // x + count beyond the width: width - x pixels
      {24, 3, 1, 0xFFFFFFFFu, 1},
      {24, 4, 1, 1, 0},      // x == width
      {24, 0, 3, 4, 0},      // y == height
      {24, 0, 0xFFFFFFFFu, 4, 0},
      {8, 0, 0, 4, 0},       // row calls serve 24-bit pictures only
      {1, 0, 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bitCount << " bits x " << c.x << " y " << c.y << " count " << c.count);
    MemoryHandle h = CreateDib(4, 3, c.bitCount);
    ASSERT_NE(h, nullptr);
    std::vector<PixelWord> in(6, 0x00C0FFEE);
    // Counts past the array are fine only because the row is clipped first.
    SetDibRow(h, c.x, c.y, in.data(), c.count);
    // Counts matches over the whole picture, so pixels that spilled into another row instead of
    // being clipped would raise the total.
    uint32_t written = 0;
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 4; ++x) written += GetDibPixel(h, x, y) == 0x00C0FFEE;
    EXPECT_EQ(written, c.stored);

    std::vector<PixelWord> out(6, kCanary);
    GetDibRow(h, c.x, c.y, out.data(), c.count);
    for (uint32_t i = 0; i < 6; ++i)
      EXPECT_EQ(out[i], i < c.stored ? 0x00C0FFEEu : kCanary) << "word " << i;
    EXPECT_EQ(BlockLockCount(h), 0u);
    FreeGlobalBlock(h);
  }
}

// Headers that do not describe what their block holds: every call must stay inside the block
// and report an empty picture.
// Widening to 24 bits: every index through the table, and an index past a table shorter
// than the depth allows (the header's used-colour count) black, as the display draws it.
TEST_F(DibTest, WideningReadsEveryIndexThroughTheTableAndPastAShortTableAsBlack) {
  struct Case {
    uint16_t bitCount;
    uint32_t width, height, clrUsed;   // clrUsed 0: the whole table
  } cases[] = {
      {1, 13, 3, 0}, {1, 9, 2, 1}, {4, 7, 3, 0}, {4, 5, 4, 6}, {8, 6, 3, 0}, {8, 11, 2, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bitCount << " bits, " << c.width << " wide, clrUsed " << c.clrUsed);
    uint32_t entries = c.clrUsed ? c.clrUsed : 1u << c.bitCount;
    uint32_t rowBytes = DibBytesPerRow(c.width, c.bitCount);
    uint32_t bitsOffset = kDibHeaderSize + 4 * entries;
    // Built by hand because CreateDib takes no used-colour count. The code relies on the block
    // starting zeroed: the compression field is never set, and the 1-bit and 4-bit indices are
    // ORed into their rows.
    MemoryHandle h = BlockAlloc(bitsOffset + rowBytes * c.height);
    ASSERT_NE(h, nullptr);
    uint8_t* p = Lock(h);
    Put32(p, kDibHeaderSize);
    Put32(p + 4, c.width);
    Put32(p + 8, c.height);
    p[12] = 1;
    p[14] = uint8_t(c.bitCount);
    Put32(p + 32, c.clrUsed);
    // Using i + 1 keeps index 0 from being black, so black in the result can only mean an index
    // past the table. The multiplier is odd, so the colours of all indices differ within 24 bits.
    auto colourOf = [](uint32_t i) { return PixelWord((i + 1) * 0x0F1D2Bu & 0xFFFFFFu); };
    for (uint32_t i = 0; i < entries; ++i) {
      PixelWord colour = colourOf(i);
      uint8_t* e = p + kDibHeaderSize + 4 * i;
      e[0] = uint8_t(colour), e[1] = uint8_t(colour >> 8), e[2] = uint8_t(colour >> 16), e[3] = 0;
    }
    uint32_t indices = 1u << c.bitCount;
    // Runs over the depth's full index range, not just the table's entries. In the 4-bit case with
    // 6 entries, x 2 on row 0 gives index 10, which must come out black.
    auto indexOf = [&](uint32_t x, uint32_t y) { return (x * 5 + y * 3) % indices; };
    for (uint32_t y = 0; y < c.height; ++y) {
      uint8_t* row = p + bitsOffset + (c.height - 1 - y) * rowBytes;
      for (uint32_t x = 0; x < c.width; ++x) {
        uint32_t i = indexOf(x, y);
        if (c.bitCount == 8) row[x] = uint8_t(i);
        else if (c.bitCount == 4) row[x / 2] |= uint8_t(x % 2 ? i : i << 4);
        else row[x / 8] |= uint8_t(i << (7 - x % 8));
      }
    }
    BlockUnlock(h);

    // The result is a separate block and the source stays with the caller, so both are freed
    // below.
    MemoryHandle wide = WidenTo24Bits(h);
    ASSERT_NE(wide, nullptr);
    DibInfo info;
    GetDibInfo(wide, &info);
    EXPECT_EQ(info.bitCount, 24);
    ASSERT_EQ(uint32_t(info.width), c.width);
    ASSERT_EQ(uint32_t(info.height), c.height);
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        uint32_t i = indexOf(x, y);
        EXPECT_EQ(GetDibPixel(wide, x, y), i < entries ? colourOf(i) : 0u) << "pixel " << x << "," << y;
      }
    FreeGlobalBlock(wide);
    FreeGlobalBlock(h);
  }
}

// Null is the answer for a picture already at 24 bits, a null handle, a 16-byte block that cannot
// hold the 40-byte header, and a failed allocation.
TEST_F(DibTest, WideningRefusesWhatIsNotASoundIndexedPicture) {
  MemoryHandle full = CreateDib(4, 4, 24);
  EXPECT_EQ(WidenTo24Bits(full), nullptr);
  EXPECT_EQ(WidenTo24Bits(nullptr), nullptr);
  MemoryHandle junk = BlockAlloc(16);
  EXPECT_EQ(WidenTo24Bits(junk), nullptr);
  MemoryHandle indexed = CreateDib(4, 4, 8);
  // Set only after CreateDib has its block, so that the failing allocation is the one inside
  // WidenTo24Bits.
  FailNthAllocation(1);
  EXPECT_EQ(WidenTo24Bits(indexed), nullptr);
  FailNthAllocation(0);
  FreeGlobalBlock(indexed);
  FreeGlobalBlock(junk);
  FreeGlobalBlock(full);
}

TEST_F(DibTest, MalformedHeadersReadAsEmptyPictures) {
  // Each case starts from a valid 2x2 24-bit picture and breaks one aspect of it; blockSize 0
  // keeps that picture's size. Its rows are 8 bytes, so a height of 5 claims 40 bytes where 16
  // were laid out, and 300 used colours exceed the 256 that 8 bits can index.
  struct Case { const char* name; size_t blockSize; std::function<void(uint8_t*)> damage; };
  const Case cases[] = {
      {"block shorter than a header", 20, [](uint8_t*) {}},
      {"header size below 40", 0, [](uint8_t* p) { Put32(p, 12); }},
      {"header size past the block", 0, [](uint8_t* p) { Put32(p, 100000); }},
      {"more rows than the block", 0, [](uint8_t* p) { Put32(p + 8, 5); }},
      {"wider than the block", 0, [](uint8_t* p) { Put32(p + 4, 0x7FFFFFFF); }},
      {"rows past 32 bits", 0, [](uint8_t* p) { Put32(p + 4, 0x7FFFFFFF); Put32(p + 8, 0x7FFFFFFF); }},
      {"negative width", 0, [](uint8_t* p) { Put32(p + 4, 0xFFFFFFFE); }},
      {"negative height", 0, [](uint8_t* p) { Put32(p + 8, 0xFFFFFFFE); }},
      {"unknown depth", 0, [](uint8_t* p) { p[14] = 7; }},
      {"compressed", 0, [](uint8_t* p) { Put32(p + 16, 1); }},
      {"table larger than the depth allows", 0, [](uint8_t* p) { p[14] = 8; Put32(p + 32, 300); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryHandle good = CreateDib(2, 2, 24);
    ASSERT_NE(good, nullptr);
    size_t size = c.blockSize ? c.blockSize : BlockSize(good);
    MemoryHandle h = BlockAlloc(size);
    ASSERT_NE(h, nullptr);
    uint8_t* p = Lock(h);
    // The smaller size limits the copy, so the 20-byte case receives only the start of the header.
    std::memcpy(p, Lock(good), std::min(size, BlockSize(good)));
    c.damage(p);
    BlockUnlock(h);
    FreeGlobalBlock(good);

    DibInfo info;
    GetDibInfo(h, &info);
    // The handle is still reported; only the geometry is emptied. Callers therefore have to judge
    // a picture by its size, not by the handle being set.
    EXPECT_EQ(info.handle, h);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
    EXPECT_EQ(info.bytesPerRow, 0u);
    EXPECT_EQ(GetDibPixel(h, 0, 0), 0u);
    PixelWord row[2] = {0x112233, 0x445566};
    // With an empty picture both calls clip to nothing, so the read must leave the caller's words
    // as they were.
    SetDibRow(h, 0, 0, row, 2);
    GetDibRow(h, 0, 0, row, 2);
    EXPECT_EQ(row[0], 0x112233u);
    EXPECT_EQ(BlockLockCount(h), 0u);
    FreeGlobalBlock(h);
  }
}

// GetDibInfo still fills the structure for a null handle, and the row calls return without
// touching the caller's word.
TEST_F(DibTest, NullHandleIsAnEmptyPicture) {
  DibInfo info;
  GetDibInfo(nullptr, &info);
  EXPECT_EQ(info.handle, nullptr);
  EXPECT_EQ(info.width, 0);
  PixelWord w = 5;
  SetDibRow(nullptr, 0, 0, &w, 1);
  GetDibRow(nullptr, 0, 0, &w, 1);
  EXPECT_EQ(w, 5u);
}

#ifdef _WIN32
TEST_F(DibTest, DeviceBitmapHoldsThePicture) {
  MemoryHandle h = CreateDib(3, 2, 24);
  ASSERT_NE(h, nullptr);
  const PixelWord top[3] = {0xFF0000, 0x00FF00, 0x0000FF}, bottom[3] = {0x123456, 0, 0xFFFFFF};
  SetDibRow(h, 0, 0, top, 3);
  SetDibRow(h, 0, 1, bottom, 3);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateDibBitmap(h, screen);
  ASSERT_NE(bitmap, nullptr);
  // Asking for 32 bits makes each pixel one word and leaves no row padding, so the second row
  // starts at back[3]. The top byte carries no colour and is masked off in the comparison.
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 3;
  info.bmiHeader.biHeight = -2;   // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  uint32_t back[6] = {};
  EXPECT_EQ(GetDIBits(screen, bitmap, 0, 2, back, &info, DIB_RGB_COLORS), 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i] & 0xFFFFFF, top[i]);
    EXPECT_EQ(back[3 + i] & 0xFFFFFF, bottom[i]);
  }
  DeleteObject(bitmap);
  ReleaseDC(nullptr, screen);
  FreeGlobalBlock(h);
}

// Here the table's colours come from the display, so the test can only ask that some entry is not
// zero. The used-colour count must stay 0, meaning all 256 entries: a smaller count would move the
// computed start of the rows away from 40 + 1024.
TEST_F(DibTest, NewIndexedPictureKeepsItsGeometryWhenTheDisplayFillsTheTable) {
  MemoryHandle h = CreateDib(5, 3, 8);
  ASSERT_NE(h, nullptr);
  DibInfo info;
  GetDibInfo(h, &info);
  EXPECT_EQ(info.bitsOffset, 40u + 1024u);
  const uint8_t* p = Lock(h);
  EXPECT_EQ(p[0], 40);
  EXPECT_EQ(p[32] | p[33] << 8, 0);   // biClrUsed stays 0
  bool anyColour = false;
  for (int i = 0; i < 1024; ++i) anyColour |= p[40 + i] != 0;
  EXPECT_TRUE(anyColour);
  BlockUnlock(h);
  FreeGlobalBlock(h);
  HDC screen = GetDC(nullptr);
  // Sixteen bytes cannot hold a header, so both GDI helpers must return null rather than read past
  // the block.
  MemoryHandle malformed = BlockAlloc(16);
  EXPECT_EQ(CreateDibBitmap(malformed, screen), nullptr);
  EXPECT_EQ(CreateColorTablePalette(malformed), nullptr);
  FreeGlobalBlock(malformed);
  ReleaseDC(nullptr, screen);
}
#endif

}  // namespace
