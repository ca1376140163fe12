// Turning the pixel storage of BMP files that the rest of the system does not hold (channel
// masks at 16 and 32 bits, run-length coding at 4 and 8 bits) into plain packed rows.
#pragma once
#include <cstddef>
#include <cstdint>

// One colour channel of a masked pixel, with a table that widens its value to 8 bits.
struct ChannelMask {
  uint32_t shift;
  uint32_t width;   // bits kept, at most 8
  uint8_t levels[256];
};

ChannelMask MakeChannelMask(uint32_t mask);

// Converts one row of 16- or 32-bit masked pixels into 24-bit blue, green, red bytes.
void ConvertMaskedRow(const uint8_t* source, uint16_t bitCount, uint32_t width,
                      const ChannelMask masks[3], uint8_t* destination);

// Decodes RLE8 (bitCount 8) or RLE4 (bitCount 4) data into bottom-up rows of that depth,
// which the caller has zero-filled. False when the data ends before the picture does.
bool DecodeRle(const uint8_t* data, size_t size, uint16_t bitCount, uint32_t width,
               uint32_t height, uint32_t bytesPerRow, uint8_t* rows);
