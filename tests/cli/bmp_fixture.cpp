/*
 * Builds an uncompressed BMP in memory: file header, 40-byte info header, colour table for depths
 * up to 8, then pixel rows; header fields not set stay zero.
 */
#include "tests/cli/picture_fixtures.h"

namespace {
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
}

// `values` needs width * height entries, top row first: colours at 24 bits, palette indexes below
// that.
std::vector<uint8_t> BuildTestBmp(uint32_t width, uint32_t height, uint16_t bitCount,
                                  const std::vector<uint32_t>& values, const std::vector<uint32_t>& palette) {
  // Rows are padded to four bytes: 3 pixels of 24 bits give 103 / 32 * 4 = 12 bytes, 9 of them
  // used.
  size_t rowBytes = (width * bitCount + 31) / 32 * 4;
  size_t tableBytes = bitCount <= 8 ? 4 * palette.size() : 0;
  size_t bitsAt = 14 + 40 + tableBytes;
  std::vector<uint8_t> b(bitsAt + rowBytes * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, uint32_t(b.size()));
  put32(b, 10, uint32_t(bitsAt));
  put32(b, 14, 40);
  put32(b, 18, width);
  put32(b, 22, height);
  put16(b, 26, 1);
  put16(b, 28, bitCount);
  put32(b, 34, uint32_t(rowBytes * height));
  if (bitCount <= 8) put32(b, 46, uint32_t(palette.size()));
  for (size_t i = 0; i < palette.size() && bitCount <= 8; ++i) put32(b, 54 + 4 * i, palette[i]);
  for (uint32_t y = 0; y < height; ++y) {
    // A positive height means bottom-up storage, so row 0 goes last.
    uint8_t* row = b.data() + bitsAt + (height - 1 - y) * rowBytes;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t v = values[y * width + x];
      switch (bitCount) {
        // The leftmost pixel takes the highest bit; OR-ing relies on the zero-filled buffer.
        case 1: row[x / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] |= uint8_t(x % 2 == 0 ? (v & 15) << 4 : v & 15); break;
        case 8: row[x] = uint8_t(v); break;
        default:
          row[3 * x] = uint8_t(v);
          row[3 * x + 1] = uint8_t(v >> 8);
          row[3 * x + 2] = uint8_t(v >> 16);
      }
    }
  }
  return b;
}
