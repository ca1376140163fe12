// The packed device-independent bitmap: one movable block holding a 40-byte info header,
// a colour table for 8 bits per pixel or fewer, and the rows bottom-up, each padded to 4 bytes.
#pragma once
#include "platform/memory.h"

#include <cstdint>

// 0x00RRGGBB: blue in bits 0-7, green in 8-15, red in 16-23.
using PixelWord = uint32_t;

struct DibInfo {
  MemoryHandle handle;
  int32_t width;
  int32_t height;
  uint16_t bitCount;
  uint32_t bitsOffset;
  uint32_t bytesPerRow;
};

constexpr uint32_t kDibHeaderSize = 40;

// Geometry shared by every operation on a picture. A row that does not fit 32 bits gives 0.
uint32_t DibBytesPerRow(uint32_t width, uint32_t bitCount);
uint32_t DibColourTableEntries(uint32_t bitCount, uint32_t clrUsed);

// A block whose header does not describe an uncompressed picture that fits inside it reads as
// an empty picture: every field but `handle` zero.
void GetDibInfo(MemoryHandle handle, DibInfo* info);
MemoryHandle CreateDib(uint32_t width, uint32_t height, uint16_t bitCount);
uint32_t GetDibPixel(MemoryHandle handle, uint32_t x, uint32_t y);
void SetDibRow(MemoryHandle handle, uint32_t x, uint32_t y, const PixelWord* pixels, uint32_t count);
void GetDibRow(MemoryHandle handle, uint32_t x, uint32_t y, PixelWord* pixels, uint32_t count);

// Fills the colour table of a picture just made by CreateDib (8 bits or fewer): from the
// display on Win32, a grey ramp in the portable build.
void FillNewColourTable(uint8_t* dib, uint16_t bitCount);
