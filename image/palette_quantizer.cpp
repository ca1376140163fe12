/*
 * Reduces many colours to a small palette by cutting the colour cube into boxes of roughly equal
 * pixel count. Colours are first counted in a histogram with four bits per channel. reduce then
 * grows a binary tree of cuts, and buildPalette turns each leaf box that holds pixels into one
 * entry. The tree stores only axis and split level, so each walk works out its boxes again from
 * the whole cube, with lo inclusive and hi exclusive.
 */
#include "image/palette_quantizer.h"

#include "platform/memory.h"

#include <new>

namespace {
// Caps the shift in reduce at 12, so at most 4096 entries are asked for.
constexpr int kMaxPassesPerAxis = 4;

ColourBox WholeBox() { return ColourBox{{0, 0, 0}, {kHistogramLevels, kHistogramLevels, kHistogramLevels}}; }

void FreeNodes(BoxNode* node) {
  if (!node) return;
  FreeNodes(node->low);
  FreeNodes(node->high);
  delete node;
}

// The sum of `box` cut to levels [lo, s) on `axis`.
int32_t CutSum(const PaletteQuantizer* q, ColourBox box, uint8_t axis, int32_t s) {
  box.hi[axis] = s;
  return boxSum(q, box);
}

void SplitLeaf(PaletteQuantizer* q, BoxNode** slot, const ColourBox& box, uint8_t axis) {
  int32_t total = boxSum(q, box);
  // An empty box stays a leaf, and CollectEntries later skips it.
  if (total <= 0) return;
  int32_t half = total / 2;
  int32_t lo = box.lo[axis];
  int32_t f = lo + 1;
  while (f < box.hi[axis] && CutSum(q, box, axis, f) < half) ++f;
  // f is the first level where the low part reaches half, and the cut goes to f or f - 1,
  // whichever misses half by less, with ties to f. Counts of 4, 5 and 1 from level 0 have half 5;
  // f stops at 2, the sums 4 and 9 miss by 1 and 4, so the split is 1. A box one level wide gets
  // one empty side, which adds no colour.
  int64_t d1 = int64_t(half) - CutSum(q, box, axis, f - 1);
  int64_t d2 = int64_t(CutSum(q, box, axis, f)) - half;
  BoxNode* node = new (std::nothrow) BoxNode{axis, d1 >= d2 ? f : f - 1, nullptr, nullptr};
  // Without memory the leaf stays whole, and a later pass may try it again.
  if (node) *slot = node;
}

// Depth first, low before high; a leaf split in this pass is not visited again in it.
void SplitWalk(PaletteQuantizer* q, BoxNode** slot, const ColourBox& box, uint8_t axis) {
  BoxNode* node = *slot;
  if (!node) {
    SplitLeaf(q, slot, box, axis);
    return;
  }
  ColourBox low = box, high = box;
  low.hi[node->axis] = node->split;
  high.lo[node->axis] = node->split;
  SplitWalk(q, &node->low, low, axis);
  SplitWalk(q, &node->high, high, axis);
}

// Trims empty slices from both ends of each axis, but leaves at least one level. Each axis is
// tested within the limits already trimmed on the earlier ones.
void ShrinkToCells(const PaletteQuantizer* q, ColourBox* box) {
  for (uint8_t axis = kAxisRed; axis <= kAxisBlue; ++axis) {
    auto sliceSum = [&](int32_t level) {
      ColourBox slice = *box;
      slice.lo[axis] = level;
      slice.hi[axis] = level + 1;
      return boxSum(q, slice);
    };
    while (box->lo[axis] < box->hi[axis] - 1 && sliceSum(box->lo[axis]) == 0) ++box->lo[axis];
    while (box->lo[axis] < box->hi[axis] - 1 && sliceSum(box->hi[axis] - 1) == 0) --box->hi[axis];
  }
}

void CollectEntries(PaletteQuantizer* q, const BoxNode* node, const ColourBox& box) {
  if (!node) {
    // The entry limit keeps the write below inside the array, which has maxColours elements.
    if (boxSum(q, box) <= 0 || q->entryCount >= q->maxColours) return;
    ColourBox shrunk = box;
    ShrinkToCells(q, &shrunk);
    // The entry is the middle of the box: a level spans 16 values, so the mean of lo and hi times
    // 16 is their sum times 8. Level 15 alone gives (15 + 16) * 8 = 248, which still fits a byte.
    q->entries[q->entryCount++] = PaletteEntryRgb{
        uint8_t((shrunk.lo[kAxisRed] + shrunk.hi[kAxisRed]) * 8),
        uint8_t((shrunk.lo[kAxisGreen] + shrunk.hi[kAxisGreen]) * 8),
        uint8_t((shrunk.lo[kAxisBlue] + shrunk.hi[kAxisBlue]) * 8)};
    return;
  }
  ColourBox low = box, high = box;
  low.hi[node->axis] = node->split;
  high.lo[node->axis] = node->split;
  CollectEntries(q, node->low, low);
  CollectEntries(q, node->high, high);
}
}

bool InitPaletteQuantizer(PaletteQuantizer* q) {
  *q = PaletteQuantizer{};
  q->histogramBlock = BlockAlloc(sizeof(int32_t) * kHistogramCells);
  if (!q->histogramBlock) return false;
  // The block stays locked on return, because histogram points into it.
  q->histogram = static_cast<int32_t*>(BlockLock(q->histogramBlock));
  return true;
}

void DestroyPaletteQuantizer(PaletteQuantizer* q) {
  FreeNodes(q->root);
  delete[] q->entries;
  FreeGlobalBlock(q->histogramBlock);
  *q = PaletteQuantizer{};
}

void addColour(PaletteQuantizer* q, PixelWord colour) {
  if (!q->histogram) return;
  // Keeps the high four bits of each channel: 0x302010 falls in cell 0x321.
  int32_t& cell = q->histogram[(colour >> 20 & 0xF) << 8 | (colour >> 12 & 0xF) << 4 | (colour >> 4 & 0xF)];
  if (cell < kCellLimit) ++cell;
}

void AddPictureColours(PaletteQuantizer* q, MemoryHandle picture) {
  DibInfo info;
  GetDibInfo(picture, &info);
  // At 8 bits or fewer GetDibPixel returns a table index, not a colour, so CreateDisplayPalette
  // sends only deeper pictures here.
  for (int32_t y = 0; y < info.height; ++y)
    for (int32_t x = 0; x < info.width; ++x) addColour(q, GetDibPixel(picture, uint32_t(x), uint32_t(y)));
}

// A cell that would carry the sum past the largest count is left out, so the sum keeps its
// last value instead of wrapping.
int32_t boxSum(const PaletteQuantizer* q, const ColourBox& box) {
  if (!q->histogram) return 0;
  int32_t sum = 0;
  for (int32_t r = box.lo[kAxisRed]; r < box.hi[kAxisRed]; ++r)
    for (int32_t g = box.lo[kAxisGreen]; g < box.hi[kAxisGreen]; ++g)
      for (int32_t b = box.lo[kAxisBlue]; b < box.hi[kAxisBlue]; ++b) {
        int64_t next = int64_t(sum) + q->histogram[r << 8 | g << 4 | b];
        if (next > 0 && next <= kCellLimit) sum = int32_t(next);
      }
  return sum;
}

void splitPass(PaletteQuantizer* q, uint8_t axis) {
  if (axis > kAxisBlue) return;
  SplitWalk(q, &q->root, WholeBox(), axis);
}

void reduce(PaletteQuantizer* q, int nR, int nG, int nB) {
  auto clamp = [](int n) { return n < 0 ? 0 : n > kMaxPassesPerAxis ? kMaxPassesPerAxis : n; };
  nR = clamp(nR), nG = clamp(nG), nB = clamp(nB);
  // Each pass at most doubles the leaves, so counts of 1, 2 and 1 allow 16 colours.
  q->maxColours = 1u << (nR + nG + nB);
  int r = 0, g = 0, b = 0;
  while (r < nR || g < nG || b < nB) {
    // Axes take turns, green first, and the order shapes the boxes because each pass cuts those
    // left by the last. Counts of 1, 2 and 1 run green, red, blue, green.
    if (g < nG) splitPass(q, kAxisGreen), ++g;
    if (r < nR) splitPass(q, kAxisRed), ++r;
    if (b < nB) splitPass(q, kAxisBlue), ++b;
  }
}

uint32_t buildPalette(PaletteQuantizer* q) {
  // Drops the entries of an earlier call, so the palette can be built again.
  delete[] q->entries;
  q->entries = nullptr;
  q->entryCount = 0;
  if (q->maxColours == 0) return 0;
  q->entries = new (std::nothrow) PaletteEntryRgb[q->maxColours];
  if (!q->entries) return 0;
  // A root left unsplit because its node could not be had is still one box of colours.
  CollectEntries(q, q->root, WholeBox());
  return q->entryCount;
}

SplitCounts ChooseSplitCounts(int32_t freeEntries) {
  // The counts add up to 6, 4 or 3 passes, for at most 64, 16 or 8 colours; 8 is the floor even
  // when fewer entries are free.
  if (freeEntries >= 64) return SplitCounts{2, 2, 2};
  if (freeEntries >= 16) return SplitCounts{1, 2, 1};
  return SplitCounts{1, 1, 1};
}
