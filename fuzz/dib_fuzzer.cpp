// A packed picture handed in from outside, as a paste takes one from the clipboard: arbitrary
// bytes in a block of exactly their size. Its description, pixel and row reads stay inside the
// block and agree with each other; the conversions of masked and run-length rows to plain rows
// stay inside their buffers on any header and data.
//
// Each check takes the same block; a new operation on outside pictures is one more function
// in kChecks.
#include "fuzz/fuzz_support.h"
#include "image/bmp_pixels.h"
#include "image/dib.h"
#include "image/dib_layout.h"
#include "platform/memory.h"

#include <cstring>
#include <vector>

namespace {
// Reads and conversions cost time in proportion to the pixels; beyond these they find nothing
// new. Every pixel read checks the whole header again, so they are held to fewer.
constexpr uint64_t kMaxPixels = 1u << 12;
constexpr uint64_t kMaxPixelsRead = 1u << 10;

struct Input {
  MemoryHandle block;
  const uint8_t* data;
  size_t size;
};

void checkDescription(const Input& in) {
  DibInfo info;
  std::memset(&info, 0xA5, sizeof info);
  GetDibInfo(in.block, &info);
  FUZZ_REQUIRE(info.handle == in.block);
  if (info.bitCount == 0) {
    FUZZ_REQUIRE(info.width == 0 && info.height == 0 && info.bitsOffset == 0 && info.bytesPerRow == 0);
    FUZZ_REQUIRE(GetDibPixel(in.block, 0, 0) == 0);
    return;
  }
  FUZZ_REQUIRE(info.width >= 0 && info.height >= 0);
  FUZZ_REQUIRE(info.bytesPerRow == DibBytesPerRow(uint32_t(info.width), info.bitCount));
  FUZZ_REQUIRE(info.bitsOffset >= kDibHeaderSize);
  FUZZ_REQUIRE(uint64_t(info.bitsOffset) + uint64_t(info.bytesPerRow) * uint32_t(info.height) <= in.size);
  uint32_t width = uint32_t(info.width), height = uint32_t(info.height);
  FUZZ_REQUIRE(GetDibPixel(in.block, width, 0) == 0 && GetDibPixel(in.block, 0, height) == 0);
  // A picture of no rows can be of any width, one of no columns of any height.
  if (width > kMaxPixelsRead || height > kMaxPixelsRead || uint64_t(width) * height > kMaxPixelsRead) return;

  // Indices below the table's size; colours of 24 bits (masked depths read as 0).
  uint32_t limit = info.bitCount >= 24 ? 0xFFFFFFu : uint32_t((uint64_t(1) << info.bitCount) - 1);
  std::vector<PixelWord> row(size_t(width) + 1);
  for (uint32_t y = 0; y < height; ++y) {
    row.assign(row.size(), 0xDEADBEEF);
    GetDibRow(in.block, 0, y, row.data(), width + 1);   // one more than there is: cut to the row
    FUZZ_REQUIRE(row[width] == 0xDEADBEEF);
    for (uint32_t x = 0; x < width; ++x) {
      PixelWord pixel = GetDibPixel(in.block, x, y);
      FUZZ_REQUIRE(pixel <= limit);
      if (info.bitCount == 24) FUZZ_REQUIRE(row[x] == pixel);
    }
    if (info.bitCount == 24) SetDibRow(in.block, 0, y, row.data(), width + 1);
  }
  // Writing back what was read leaves the picture as it was.
  FUZZ_REQUIRE(std::memcmp(BlockLock(in.block), in.data, in.size) == 0);
  BlockUnlock(in.block);
}

// The header's masks (where a BITFIELDS header keeps them) and its width, over rows of 16 or 32 bits.
void checkMaskedRows(const Input& in) {
  if (in.size < kDibHeaderSize + 12) return;
  const uint8_t* p = in.data;
  uint16_t bitCount = ReadLe16(p + kBiBitCount) & 1 ? 32 : 16;
  ChannelMask masks[3];
  for (int i = 0; i < 3; ++i) {
    uint32_t mask = ReadLe32(p + kDibHeaderSize + 4 * i);
    masks[i] = MakeChannelMask(mask);
    FUZZ_REQUIRE(masks[i].width <= 8);
    // The largest value of a channel is full strength, its smallest none.
    if (masks[i].width > 0) FUZZ_REQUIRE(masks[i].levels[0] == 0 && masks[i].levels[(1u << masks[i].width) - 1] == 255);
  }
  const uint8_t* rows = p + kDibHeaderSize + 12;
  size_t rowBytes = in.size - kDibHeaderSize - 12;
  uint32_t width = ReadLe32(p + kBiWidth) % (uint32_t(rowBytes) / (bitCount / 8) + 1);
  if (width == 0) return;
  size_t sourceRow = size_t(width) * (bitCount / 8);
  size_t count = rowBytes / sourceRow;
  if (count * width > kMaxPixels) count = kMaxPixels / width + 1;
  // Exact sizes, so that a read or write past a row shows.
  std::vector<uint8_t> source(rows, rows + count * sourceRow);
  std::vector<uint8_t> out(size_t(width) * 3 * count);
  for (size_t i = 0; i < count; ++i)
    ConvertMaskedRow(source.data() + i * sourceRow, bitCount, width, masks, out.data() + i * width * 3);
}

// The bytes behind the header as run-length data for a picture of the header's size.
void checkRunLengthRows(const Input& in) {
  if (in.size < kDibHeaderSize) return;
  const uint8_t* p = in.data;
  uint16_t bitCount = ReadLe16(p + kBiBitCount) & 1 ? 4 : 8;
  uint32_t width = ReadLe32(p + kBiWidth) % 256;
  uint32_t height = ReadLe32(p + kBiHeight) % 256;
  if (width * height > kMaxPixels) return;
  uint32_t bytesPerRow = DibBytesPerRow(width, bitCount);
  std::vector<uint8_t> rows(size_t(bytesPerRow) * height);
  std::vector<uint8_t> data(p + kDibHeaderSize, p + in.size);
  DecodeRle(data.data(), data.size(), bitCount, width, height, bytesPerRow, rows.data());
}

void (*const kChecks[])(const Input&) = {checkDescription, checkMaskedRows, checkRunLengthRows};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  long live = LiveBlockCount();
  MemoryHandle block = BlockAlloc(size);
  if (!block) return 0;   // an empty block cannot be had
  std::memcpy(BlockLock(block), data, size);
  BlockUnlock(block);
  Input in{block, data, size};
  for (auto check : kChecks) check(in);
  FUZZ_REQUIRE(BlockLockCount(block) == 0);
  FreeGlobalBlock(block);
  FUZZ_REQUIRE(LiveBlockCount() == live);
  return 0;
}
