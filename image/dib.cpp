/*
 * Builds, checks and accesses packed pictures, each held in one memory block. Every function here
 * that is given a handle wraps it in a LockedDib, which runs ReadDibLayout over the block again,
 * so the pixel loops work from a geometry already shown to fit and nothing is remembered between
 * calls. CreateDib works the same sizes out in the other direction and writes the header that this
 * check later reads. WidenTo24Bits joins both halves, looking up indices in a locked source and
 * storing rows in a new picture.
 */
#include "image/dib.h"

#include "image/dib_layout.h"

#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kBiRgb = 0;

// Row copies move whole words; on a little-endian host a word is its bytes as they lie.
inline uint32_t loadLe32(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Copied rather than read through a cast pointer, because a 24-bit pixel starts at x * 3 and so
  // need not be word-aligned.
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
#else
  return ReadLe32(p);
#endif
}

inline void storeLe32(uint8_t* p, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(p, &v, 4);
#else
  WriteLe32(p, v);
#endif
}

// Depths a layout may have, which is wider than what can be created or accessed: 16 and 32 pass
// here, but CreateDib refuses them and the pixel functions give 0 or do nothing.
bool SupportedDepth(uint32_t bitCount) {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
         bitCount == 32;
}
}

uint32_t DibBytesPerRow(uint32_t width, uint32_t bitCount) {
  // Five 24-bit pixels are 120 bits, rounded up to four words, so 16 bytes. A width of 0 also
  // gives 0.
  uint64_t bytes = DibBytesPerRow64(width, bitCount);
  return bytes > UINT32_MAX ? 0 : uint32_t(bytes);
}

uint32_t DibColourTableEntries(uint32_t bitCount, uint32_t clrUsed) {
  if (bitCount > 8) return 0;
  return clrUsed != 0 ? clrUsed : 1u << bitCount;
}

bool ReadDibLayout(const uint8_t* bytes, size_t size, DibLayout* layout) {
  // The fixed header must be present before its fields are read.
  if (!bytes || size < kDibHeaderSize) return false;
  uint32_t headerSize = ReadLe32(bytes + kBiSize);
  int32_t width = int32_t(ReadLe32(bytes + kBiWidth));
  int32_t height = int32_t(ReadLe32(bytes + kBiHeight));
  uint16_t bitCount = ReadLe16(bytes + kBiBitCount);
  uint32_t clrUsed = ReadLe32(bytes + kBiClrUsed);
  if (headerSize < kDibHeaderSize || headerSize > size) return false;
  // A negative height, the mark of a top-down picture, is refused, since LockedDib::row counts
  // rows from the bottom.
  if (width < 0 || height < 0 || !SupportedDepth(bitCount)) return false;
  if (ReadLe32(bytes + kBiCompression) != kBiRgb) return false;
  // Keeps a table at 256 entries or fewer, which fixed-size copies of it depend on.
  if (bitCount <= 8 && clrUsed > (1u << bitCount)) return false;

  uint64_t entries = DibColourTableEntries(bitCount, clrUsed);
  uint64_t bitsOffset = uint64_t(headerSize) + 4 * entries;
  uint64_t bytesPerRow = DibBytesPerRow64(uint32_t(width), bitCount);
  // Cannot wrap: width and height are below 2^31, so even at 32 bits the rows take less than 2^64
  // - 2^33 bytes, leaving room for the offset.
  uint64_t end = bitsOffset + bytesPerRow * uint64_t(uint32_t(height));
  // A picture of no rows still needs a row size that its 32-bit field can hold.
  if (end > size || end > UINT32_MAX || bytesPerRow > UINT32_MAX) return false;

  layout->width = uint32_t(width);
  layout->height = uint32_t(height);
  layout->bitCount = bitCount;
  layout->tableEntries = uint32_t(entries);
  layout->tableOffset = headerSize;
  layout->bitsOffset = uint32_t(bitsOffset);
  layout->bytesPerRow = uint32_t(bytesPerRow);
  return true;
}

void FillGreyColourTable(uint8_t* table, uint32_t entries) {
  for (uint32_t i = 0; i < entries; ++i) {
    // Sixteen entries step by 17, from 0 to 255; a single entry is black and avoids dividing by
    // zero.
    uint8_t level = uint8_t(entries == 1 ? 0 : i * 255 / (entries - 1));
    table[4 * i] = level;
    table[4 * i + 1] = level;
    table[4 * i + 2] = level;
    table[4 * i + 3] = 0;
  }
}

void GetDibInfo(MemoryHandle handle, DibInfo* info) {
  if (!info) return;
  *info = DibInfo{};
  info->handle = handle;
  LockedDib dib(handle);
  if (!dib.valid()) return;
  info->width = int32_t(dib.layout.width);
  info->height = int32_t(dib.layout.height);
  info->bitCount = dib.layout.bitCount;
  info->bitsOffset = dib.layout.bitsOffset;
  info->bytesPerRow = dib.layout.bytesPerRow;
}

MemoryHandle CreateDib(uint32_t width, uint32_t height, uint16_t bitCount) {
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return nullptr;
  // ReadDibLayout reads both as signed, so a larger value would come back negative and be refused.
  if (width > INT32_MAX || height > INT32_MAX) return nullptr;
  uint64_t entries = bitCount <= 8 ? uint64_t(1) << bitCount : 0;
  uint64_t headerBytes = kDibHeaderSize + 4 * entries;
  uint64_t imageBytes = DibBytesPerRow64(width, bitCount) * height;
  uint64_t total = headerBytes + imageBytes;
  if (imageBytes > UINT32_MAX || total > UINT32_MAX || total > SIZE_MAX) return nullptr;

  MemoryHandle handle = BlockAlloc(size_t(total));
  if (!handle) return nullptr;
  uint8_t* p = static_cast<uint8_t*>(BlockLock(handle));
  WriteLe32(p + kBiSize, kDibHeaderSize);
  WriteLe32(p + kBiWidth, width);
  WriteLe32(p + kBiHeight, height);
  WriteLe16(p + kBiPlanes, 1);
  WriteLe16(p + kBiBitCount, bitCount);
  WriteLe32(p + kBiCompression, kBiRgb);
  WriteLe32(p + kBiSizeImage, uint32_t(imageBytes));
  // Must follow the header writes, because the table is found through the stored header size.
  if (bitCount <= 8) FillNewColourTable(p, bitCount);
  BlockUnlock(handle);
  return handle;
}

uint32_t GetDibPixel(MemoryHandle handle, uint32_t x, uint32_t y) {
  LockedDib dib(handle);
  if (!dib.valid() || x >= dib.layout.width || y >= dib.layout.height) return 0;
  const uint8_t* row = dib.row(y);
  switch (dib.layout.bitCount) {
    case 1:
    case 4:
    case 8:
      // Indexed pictures give the table index, not a colour.
      return DibIndexAt(row, x, dib.layout.bitCount);
    case 24: {
      const uint8_t* p = row + size_t(x) * 3;
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    default:
      return 0;
  }
}

void SetDibRow(MemoryHandle handle, uint32_t x, uint32_t y, const PixelWord* pixels, uint32_t count) {
  LockedDib dib(handle);
  if (!dib.valid() || !pixels || dib.layout.bitCount != 24) return;
  if (x >= dib.layout.width || y >= dib.layout.height) return;
  // x is below width here, so the subtraction cannot wrap.
  if (count > dib.layout.width - x) count = dib.layout.width - x;
  uint8_t* p = dib.row(y) + size_t(x) * 3;
  uint32_t i = 0;
  // Four pixels are twelve bytes: three little-endian words.
  for (; i + 4 <= count; i += 4, p += 12) {
    // The masks keep an unused top byte out of the neighbouring pixel. Pixels 0x030201, 0x060504,
    // 0x090807 and 0x0C0B0A become the words 0x04030201, 0x08070605 and 0x0C0B0A09.
    PixelWord a = pixels[i] & 0xFFFFFFu, b = pixels[i + 1] & 0xFFFFFFu;
    PixelWord c = pixels[i + 2] & 0xFFFFFFu, d = pixels[i + 3] & 0xFFFFFFu;
    storeLe32(p, a | b << 24);
    storeLe32(p + 4, b >> 8 | c << 16);
    storeLe32(p + 8, c >> 16 | d << 8);
  }
  // The last one to three pixels go bytewise, as a whole word would overwrite a byte beyond the
  // pixel.
  for (; i < count; ++i, p += 3) {
    PixelWord w = pixels[i];
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
  }
}

void GetDibRow(MemoryHandle handle, uint32_t x, uint32_t y, PixelWord* pixels, uint32_t count) {
  LockedDib dib(handle);
  if (!dib.valid() || !pixels || dib.layout.bitCount != 24) return;
  if (x >= dib.layout.width || y >= dib.layout.height) return;
  if (count > dib.layout.width - x) count = dib.layout.width - x;
  const uint8_t* p = dib.row(y) + size_t(x) * 3;
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4, p += 12) {
    uint32_t w0 = loadLe32(p), w1 = loadLe32(p + 4), w2 = loadLe32(p + 8);
    pixels[i] = w0 & 0xFFFFFFu;
    // With those same words, 0x04 joined to 0x07060500 and masked gives back 0x060504.
    pixels[i + 1] = (w0 >> 24 | w1 << 8) & 0xFFFFFFu;
    pixels[i + 2] = (w1 >> 16 | w2 << 16) & 0xFFFFFFu;
    pixels[i + 3] = w2 >> 8;
  }
  for (; i < count; ++i, p += 3)
    pixels[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

MemoryHandle WidenTo24Bits(MemoryHandle picture) {
  LockedDib source(picture);
  if (!source.valid() || source.layout.bitCount > 8) return nullptr;
  const DibLayout& layout = source.layout;
  MemoryHandle wide = CreateDib(layout.width, layout.height, 24);
  if (!wide) return nullptr;
  // Zeroed and full-sized, so any index up to 255 is in range even when the table is short.
  PixelWord colours[256] = {};
  const uint8_t* table = source.bytes + layout.tableOffset;
  for (uint32_t i = 0; i < layout.tableEntries && i < 256; ++i)
    colours[i] = PixelWord(table[4 * i]) | PixelWord(table[4 * i + 1]) << 8 | PixelWord(table[4 * i + 2]) << 16;
  std::vector<PixelWord> row(layout.width);
  for (uint32_t y = 0; y < layout.height; ++y) {
    const uint8_t* indices = source.row(y);
    for (uint32_t x = 0; x < layout.width; ++x) row[x] = colours[DibIndexAt(indices, x, layout.bitCount)];
    // SetDibRow takes the same top-based row number, so the picture keeps its orientation.
    SetDibRow(wide, 0, y, row.data(), layout.width);
  }
  return wide;
}
