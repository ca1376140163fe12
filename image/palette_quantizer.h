// Reducing the colours of a deep picture to a few representative ones: a 16 x 16 x 16
// histogram and a tree of colour boxes split at the median of the pixels they hold.
#pragma once
#include "image/dib.h"

#include <cstdint>

constexpr int kHistogramLevels = 16;
constexpr int kHistogramCells = kHistogramLevels * kHistogramLevels * kHistogramLevels;
constexpr int32_t kCellLimit = 0x7FFFFFFF;

enum : uint8_t { kAxisRed = 0, kAxisGreen = 1, kAxisBlue = 2 };

// An inner node of the box tree; a null child slot is a leaf.
struct BoxNode {
  uint8_t axis;
  int32_t split;   // levels below it go to `low`, the rest to `high`
  BoxNode* low;
  BoxNode* high;
};

// Half-open level ranges [lo, hi) on the red, green and blue axes.
struct ColourBox {
  int32_t lo[3];
  int32_t hi[3];
};

struct PaletteEntryRgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

struct PaletteQuantizer {
  MemoryHandle histogramBlock;
  int32_t* histogram;         // kHistogramCells counts, cell (R >> 4) * 256 + (G >> 4) * 16 + (B >> 4)
  BoxNode* root;
  uint32_t maxColours;
  PaletteEntryRgb* entries;   // room for maxColours, filled by buildPalette
  uint32_t entryCount;
};

// False when the histogram cannot be had; the quantizer is then empty and safe to destroy.
bool InitPaletteQuantizer(PaletteQuantizer* q);
// Frees the histogram, every node and the entries.
void DestroyPaletteQuantizer(PaletteQuantizer* q);

void addColour(PaletteQuantizer* q, PixelWord colour);
// Adds every pixel of the picture, top row first; pictures deeper than 8 bits that are not
// 24-bit read as black.
void AddPictureColours(PaletteQuantizer* q, MemoryHandle picture);

int32_t boxSum(const PaletteQuantizer* q, const ColourBox& box);
void splitPass(PaletteQuantizer* q, uint8_t axis);
// Split counts above 4 per axis are taken as 4: sixteen levels cannot be split further.
void reduce(PaletteQuantizer* q, int nR, int nG, int nB);
// Fills `entries` and returns entryCount: 0 for a picture without pixels, before `reduce`,
// or when the entries cannot be allocated.
uint32_t buildPalette(PaletteQuantizer* q);

struct SplitCounts {
  int red, green, blue;
};
// The passes a display with this many free palette entries can show the result of.
SplitCounts ChooseSplitCounts(int32_t freeEntries);
