#include "image/bmp_pixels.h"

ChannelMask MakeChannelMask(uint32_t mask) {
  ChannelMask m{};
  if (mask == 0) return m;
  while (!(mask >> m.shift & 1u)) ++m.shift;
  // Only the run of ones at the bottom of the mask counts; a longer run keeps its top 8 bits.
  uint32_t width = 0;
  while (m.shift + width < 32 && (mask >> (m.shift + width) & 1u)) ++width;
  if (width > 8) {
    m.shift += width - 8;
    width = 8;
  }
  m.width = width;
  // Repeating the bits downwards maps the largest value to 255, so white stays white.
  for (uint32_t v = 0; v < (1u << width); ++v) {
    uint32_t level = 0;
    for (int32_t s = int32_t(8 - width); s > -int32_t(width); s -= int32_t(width))
      level |= s >= 0 ? v << s : v >> -s;
    m.levels[v] = uint8_t(level);
  }
  return m;
}

namespace {
uint8_t channel(uint32_t pixel, const ChannelMask& m) {
  if (m.width == 0) return 0;
  return m.levels[(pixel >> m.shift) & ((1u << m.width) - 1)];
}
}

void ConvertMaskedRow(const uint8_t* source, uint16_t bitCount, uint32_t width,
                      const ChannelMask masks[3], uint8_t* destination) {
  for (uint32_t x = 0; x < width; ++x) {
    uint32_t pixel;
    if (bitCount == 16) {
      pixel = uint32_t(source[0]) | uint32_t(source[1]) << 8;
      source += 2;
    } else {
      pixel = uint32_t(source[0]) | uint32_t(source[1]) << 8 | uint32_t(source[2]) << 16 |
              uint32_t(source[3]) << 24;
      source += 4;
    }
    destination[0] = channel(pixel, masks[2]);
    destination[1] = channel(pixel, masks[1]);
    destination[2] = channel(pixel, masks[0]);
    destination += 3;
  }
}

namespace {
struct RleCursor {
  uint16_t bitCount;
  uint32_t width, height, bytesPerRow;
  uint8_t* rows;
  uint32_t x = 0, y = 0;

  // Pixels past the right edge are dropped: a sloppy writer must not reach the next row.
  void put(uint8_t index) {
    if (x < width && y < height) {
      uint8_t* row = rows + size_t(y) * bytesPerRow;
      if (bitCount == 8)
        row[x] = index;
      else if (x % 2 == 0)
        row[x / 2] = uint8_t((row[x / 2] & 0x0F) | (index & 0x0F) << 4);
      else
        row[x / 2] = uint8_t((row[x / 2] & 0xF0) | (index & 0x0F));
    }
    if (x < width) ++x;
  }
};
}

bool DecodeRle(const uint8_t* data, size_t size, uint16_t bitCount, uint32_t width,
               uint32_t height, uint32_t bytesPerRow, uint8_t* rows) {
  RleCursor c{bitCount, width, height, bytesPerRow, rows};
  size_t at = 0;
  // Every code consumes at least two bytes, so the loop ends with the data.
  while (c.y < height) {
    if (size - at < 2) return false;
    uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count; ++i)
        c.put(bitCount == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
      continue;
    }
    if (value == 0) {            // end of line
      c.x = 0;
      ++c.y;
    } else if (value == 1) {     // end of picture: the rest stays index 0
      return true;
    } else if (value == 2) {     // move right and up
      if (size - at < 2) return false;
      uint32_t dx = data[at], dy = data[at + 1];
      at += 2;
      c.x = c.x + dx > width ? width : c.x + dx;
      c.y += dy;
    } else {                     // literal pixels, padded to a 16-bit boundary
      size_t bytes = bitCount == 8 ? value : (size_t(value) + 1) / 2;
      size_t padded = (bytes + 1) & ~size_t(1);
      if (size - at < padded) return false;
      for (uint32_t i = 0; i < value; ++i)
        c.put(bitCount == 8 ? data[at + i] : (i % 2 == 0 ? data[at + i / 2] >> 4 : data[at + i / 2] & 0x0F));
      at += padded;
    }
  }
  return true;
}
