/*
 * Tests the reduction of a picture to a few palette colours. Colours are counted in a histogram of
 * 16 levels per channel, reduce splits the colour cube into a tree of boxes near their medians,
 * and buildPalette turns each box that holds pixels into one entry at its centre. That order
 * matters, and since a quantizer keeps its counts and tree, tests with several cases destroy and
 * initialise it again for each. Replaced nothrow allocation operators let chosen node or entry
 * allocations fail. The remaining tests cover the choice of split counts and the display palettes.
 */
#include "image/palette_quantizer.h"

#include "image/bmp_reader.h"
#include "image/dib.h"
#include "image/display_palette.h"
#include "platform/memory.h"

#include "image_test_support.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "image/dib_gdi.h"
#endif

#include <new>
#include <set>
#include <tuple>
#include <vector>

// Nothrow allocations can be made to fail from the Nth on, to show that a node that cannot be
// had only leaves its box unsplit. The rest is left to the ordinary forms, so that every
// delete still matches its allocation.
namespace {
// 0 turns failures off; N lets N - 1 nothrow allocations through and fails those that follow.
long failNothrowFrom = 0;
bool NothrowFails() {
  if (failNothrowFrom > 0 && --failNothrowFrom == 0) {
    // Back to 1, so that the next call counts down to 0 and fails too. Starting from 3, two calls
    // succeed and the third and later ones fail until a test resets the counter.
    failNothrowFrom = 1;
    return true;
  }
  return false;
}
}
// This replaces the operator for the whole test program, so the counter should be non-zero only
// around the calls under test.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (NothrowFails()) return nullptr;
  // The ordinary form reports failure by throwing, which must not leave a noexcept function; it is
  // turned into the null that nothrow callers expect.
  try {
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}
// Shares its counter with the single-object form, so nodes and arrays are counted in one sequence.
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  if (NothrowFails()) return nullptr;
  try {
    return ::operator new[](n);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using Entry = std::tuple<int, int, int>;

class QuantizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    liveBefore = LiveBlockCount();
    ASSERT_TRUE(InitPaletteQuantizer(&q));
  }
  void TearDown() override {
    failNothrowFrom = 0;
    // Destroyed before the count is compared, since blocks the quantizer still holds would show up
    // as live.
    DestroyPaletteQuantizer(&q);
    EXPECT_EQ(LiveBlockCount(), liveBefore);
  }
  // Copies the entries into tuples, which compare and print as a whole in the expectations.
  std::vector<Entry> entries() const {
    std::vector<Entry> out;
    for (uint32_t i = 0; i < q.entryCount; ++i)
      out.emplace_back(q.entries[i].red, q.entries[i].green, q.entries[i].blue);
    return out;
  }
  PaletteQuantizer q{};
  long liveBefore = 0;
};

// The pixels run row by row from the top and must number at least width * height. With height 0 no
// row is written.
MemoryHandle PictureOf(uint32_t width, uint32_t height, const std::vector<PixelWord>& pixels) {
  MemoryHandle h = CreateDib(width, height, 24);
  for (uint32_t y = 0; y < height; ++y) SetDibRow(h, 0, y, pixels.data() + size_t(y) * width, width);
  return h;
}

TEST_F(QuantizerTest, WorkedExamples) {
  std::vector<PixelWord> ramp;
  for (uint32_t level = 0; level < 256; ++level) ramp.push_back(level * 0x010101u);
  struct Case { const char* name; uint32_t width, height; std::vector<PixelWord> pixels;
                SplitCounts counts; std::vector<Entry> expected; };
  // An entry is (lo + hi) * 8 per channel, with the box shrunk to its occupied cells and hi
  // exclusive. Black fills cell 0 and gives (0 + 1) * 8 = 8; 0xFF falls in cell 15 and gives (15 +
  // 16) * 8 = 248. The grey ramp fills 16 cells evenly, and three passes leave 8 boxes of two
  // cells, so the first is (0 + 2) * 8 = 16 and the next (2 + 4) * 8 = 48.
  const Case cases[] = {
      {"one black pixel", 1, 1, {0}, {2, 2, 2}, {{8, 8, 8}}},
      {"many black pixels", 7, 3, std::vector<PixelWord>(21, 0), {1, 1, 1}, {{8, 8, 8}}},
      {"red and blue", 2, 1, {0xFF0000, 0x0000FF}, {1, 1, 1}, {{8, 8, 248}, {248, 8, 8}}},
      {"grey ramp", 16, 16, ramp, {1, 1, 1},
       {{16, 16, 16}, {48, 48, 48}, {80, 80, 80}, {112, 112, 112}, {144, 144, 144},
        {176, 176, 176}, {208, 208, 208}, {240, 240, 240}}},
      {"no pixels", 0, 0, {}, {2, 2, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DestroyPaletteQuantizer(&q);
    ASSERT_TRUE(InitPaletteQuantizer(&q));
    MemoryHandle picture = PictureOf(c.width, c.height, c.pixels);
    ASSERT_NE(picture, nullptr);
    AddPictureColours(&q, picture);
    // The picture can go now: the later steps work from the histogram alone.
    FreeGlobalBlock(picture);
    reduce(&q, c.counts.red, c.counts.green, c.counts.blue);
    EXPECT_EQ(buildPalette(&q), c.expected.size());
    EXPECT_EQ(entries(), c.expected);
  }
}

TEST(DisplayPaletteCounts, FreeEntriesChooseTheSplitCounts) {
  struct Case { int32_t freeEntries; int red, green, blue; };
  // The counts are passes per axis, and each pass can double the colours: 2 + 2 + 2 gives up to
  // 64, 1 + 2 + 1 up to 16 and 1 + 1 + 1 up to 8. A set is chosen once its full number fits, and
  // the smallest is used even when fewer than 8 entries, or none, are free.
  const Case cases[] = {{236, 2, 2, 2}, {64, 2, 2, 2}, {63, 1, 2, 1}, {16, 1, 2, 1},
                        {15, 1, 1, 1}, {0, 1, 1, 1}, {-4, 1, 1, 1}};
  for (const Case& c : cases) {
    SplitCounts counts = ChooseSplitCounts(c.freeEntries);
    EXPECT_EQ(std::make_tuple(counts.red, counts.green, counts.blue), std::make_tuple(c.red, c.green, c.blue))
        << c.freeEntries << " free";
  }
}

TEST_F(QuantizerTest, CountsSaturate) {
  // A reference into the histogram, so the checks below see what addColour does to the cell.
  int32_t& black = q.histogram[0];
  black = kCellLimit - 1;
  addColour(&q, 0x000000);
  EXPECT_EQ(black, kCellLimit);
  addColour(&q, 0x0F0F0F);   // the same cell: only the top four bits of a channel count
  EXPECT_EQ(black, kCellLimit);
  // Red level 1 with green and blue 0: the cell index is red << 8 | green << 4 | blue.
  addColour(&q, 0x100000);
  EXPECT_EQ(q.histogram[1 << 8], 1);
}

TEST_F(QuantizerTest, BoxSumLeavesOutACellThatWouldOverflow) {
  // Visited red outermost, then green, then blue.
  q.histogram[0x000] = kCellLimit - 3;
  q.histogram[0x001] = 10;   // would pass the limit: left out
  q.histogram[0x010] = 2;    // still fits
  q.histogram[0x100] = kCellLimit;
  ColourBox all{{0, 0, 0}, {16, 16, 16}};
  // The running sum is limit - 3, skips the 10, takes the 2 to reach limit - 1, and skips the last
  // full cell. A skipped cell does not end the sum.
  EXPECT_EQ(boxSum(&q, all), kCellLimit - 1);
  ColourBox blueRow{{0, 0, 0}, {1, 1, 16}};
  EXPECT_EQ(boxSum(&q, blueRow), kCellLimit - 3);
  // The upper bounds are exclusive, so equal red bounds hold no cell however wide the other axes
  // are.
  ColourBox empty{{3, 3, 3}, {3, 16, 16}};
  EXPECT_EQ(boxSum(&q, empty), 0);
}

TEST_F(QuantizerTest, SplitGoesToTheNearerBoundaryAndUpOnATie) {
  struct Case { const char* name; std::vector<std::pair<int, int32_t>> greenCounts; int32_t split; };
  // In the notes below, half is the pixel total halved and rounded down, and f is the first
  // boundary where the running sum reaches half. d1 and d2 are the distances from half to the sums
  // just below f and at f. The split is f - 1 when d1 is smaller, otherwise f.
  const Case cases[] = {
      // half 5; f = 6; d1 = 5 - 0, d2 = 10 - 5: a tie goes up.
      {"median inside one level", {{5, 10}}, 6},
      // half 5; f = 10; d1 = 5 - 3 = 2, d2 = 10 - 5 = 5: the lower boundary.
      {"nearer lower boundary", {{2, 3}, {9, 7}}, 9},
      // half 5; f = 3; d1 = 5 - 0 = 5, d2 = 6 - 5 = 1: the upper boundary.
      {"nearer upper boundary", {{2, 6}, {9, 4}}, 3},
      // half 0; f = 1; d1 = 0, d2 = 1: the split sits at the lower bound, the low part empty.
      {"single pixel at level 0", {{0, 1}}, 0},
      // half 0; f = 1; d1 = d2 = 0.
      {"single pixel above level 0", {{7, 1}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DestroyPaletteQuantizer(&q);
    ASSERT_TRUE(InitPaletteQuantizer(&q));
    // Shifting by 4 puts the count on the green axis with red and blue at 0, so only green decides
    // the split.
    for (auto [level, count] : c.greenCounts) q.histogram[level << 4] = count;
    splitPass(&q, kAxisGreen);
    ASSERT_NE(q.root, nullptr);
    EXPECT_EQ(q.root->axis, kAxisGreen);
    EXPECT_EQ(q.root->split, c.split);
    EXPECT_EQ(q.root->low, nullptr);
    EXPECT_EQ(q.root->high, nullptr);
  }
}

TEST_F(QuantizerTest, PassesRunGreenRedBlue) {
  struct Case { SplitCounts counts; std::vector<uint8_t> axes; };   // axes down the low edge
  // Axis 0 is red, 1 green and 2 blue. Passes go round green, red, blue, and an axis drops out
  // once its count is used up: red 1, green 2, blue 1 gives 1, 0, 2 and then green again.
  const Case cases[] = {{{2, 2, 2}, {1, 0, 2, 1, 0, 2}}, {{1, 2, 1}, {1, 0, 2, 1}}, {{1, 1, 1}, {1, 0, 2}}};
  for (const Case& c : cases) {
    DestroyPaletteQuantizer(&q);
    ASSERT_TRUE(InitPaletteQuantizer(&q));
    // Pixels spread over every axis, so every leaf down the low edge holds some.
    for (uint32_t v = 0; v < 4096; ++v) q.histogram[v] = 1;
    reduce(&q, c.counts.red, c.counts.green, c.counts.blue);
    EXPECT_EQ(q.maxColours, 1u << c.axes.size());
    std::vector<uint8_t> axes;
    // Each pass splits the current leaves, so the nodes met on the way down the low side show the
    // passes in order.
    for (const BoxNode* n = q.root; n; n = n->low) axes.push_back(n->axis);
    EXPECT_EQ(axes, c.axes);
  }
}

TEST_F(QuantizerTest, NodeThatCannotBeHadLeavesItsBoxUnsplit) {
  const PixelWord pixels[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00};
  struct Case { long failFrom; uint32_t minEntries, maxEntries; };
  // The four pixels fall in four different cells, so without failures each gets its own entry.
  // When allocations fail from the third on, the root and one child exist, which leaves at most
  // three leaves.
  const Case cases[] = {
      {1, 1, 1},   // no node at all: the whole box is the one entry
      {3, 2, 3},   // the root and one child of the red pass only
      {0, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "failing from allocation " << c.failFrom);
    DestroyPaletteQuantizer(&q);
    ASSERT_TRUE(InitPaletteQuantizer(&q));
    for (PixelWord p : pixels) addColour(&q, p);
    failNothrowFrom = c.failFrom;
    reduce(&q, 1, 1, 1);
    // Must be reset before buildPalette, whose entry array comes from a nothrow allocation as
    // well.
    failNothrowFrom = 0;
    uint32_t count = buildPalette(&q);
    EXPECT_GE(count, c.minEntries);
    EXPECT_LE(count, c.maxEntries);
    if (c.failFrom == 1) {
      EXPECT_EQ(q.root, nullptr);
      // The unsplit box spans all 16 levels because black and white are both present: (0 + 16) * 8
      // = 128.
      EXPECT_EQ(entries(), std::vector<Entry>{Entry(128, 128, 128)});
    }
  }
  // The tree of the last case is still there, so only the array can fail; the result must be no
  // entries and a null pointer rather than the earlier ones.
  failNothrowFrom = 1;   // the entries themselves
  EXPECT_EQ(buildPalette(&q), 0u);
  EXPECT_EQ(q.entries, nullptr);
}

TEST(PaletteQuantizerAllocation, MissingHistogramIsAnEmptyQuantizer) {
  long live = LiveBlockCount();
  PaletteQuantizer q;
  FailNthAllocation(1);
  EXPECT_FALSE(InitPaletteQuantizer(&q));
  FailNthAllocation(0);
  // A failed initialisation must still leave q in a state these calls accept: without a histogram
  // they do nothing, and destroying it is allowed.
  addColour(&q, 0x123456);
  reduce(&q, 2, 2, 2);
  EXPECT_EQ(buildPalette(&q), 0u);
  DestroyPaletteQuantizer(&q);
  EXPECT_EQ(LiveBlockCount(), live);
}

// Bounding box of the non-zero cells inside `box`, found by looking at every cell.
bool CellBounds(const PaletteQuantizer& q, const ColourBox& box, ColourBox* bounds) {
  bool any = false;
  for (int r = box.lo[0]; r < box.hi[0]; ++r)
    for (int g = box.lo[1]; g < box.hi[1]; ++g)
      for (int b = box.lo[2]; b < box.hi[2]; ++b) {
        if (q.histogram[r << 8 | g << 4 | b] == 0) continue;
        int level[3] = {r, g, b};
        for (int a = 0; a < 3; ++a) {
          // The first occupied cell sets the bounds whatever they held before, so the caller need
          // not initialise them. They stay untouched when the box is empty and false is returned.
          if (!any || level[a] < bounds->lo[a]) bounds->lo[a] = level[a];
          if (!any || level[a] + 1 > bounds->hi[a]) bounds->hi[a] = level[a] + 1;
        }
        any = true;
      }
  return any;
}

// A second, simpler way to get the palette, used to check buildPalette: it walks the tree, passes
// each child its part of the box and measures the leaves cell by cell. A cell is 16 wide, so the
// centre of cells lo to hi is (lo + hi) * 16 / 2.
void LeafCentres(const PaletteQuantizer& q, const BoxNode* node, const ColourBox& box, std::vector<Entry>* out) {
  if (!node) {
    ColourBox bounds;
    if (CellBounds(q, box, &bounds))
      out->emplace_back((bounds.lo[0] + bounds.hi[0]) * 8, (bounds.lo[1] + bounds.hi[1]) * 8,
                        (bounds.lo[2] + bounds.hi[2]) * 8);
    return;
  }
  ColourBox low = box, high = box;
  // The split level itself belongs to the high part. If the split equals the lower bound, the low
  // part is empty and adds no entry.
  low.hi[node->axis] = node->split;
  high.lo[node->axis] = node->split;
  // Low before high, because the test compares the order of the entries as well as their values.
  LeafCentres(q, node->low, low, out);
  LeafCentres(q, node->high, high, out);
}

TEST_F(QuantizerTest, PhotographReducesToCentresOfItsNonEmptyBoxes) {
  MemoryHandle photo = LoadBmpHandle(testsupport::FixturePath("photo_64x48.bmp").c_str());
  ASSERT_NE(photo, nullptr);
  struct Case { int32_t freeEntries; uint32_t atMost; };
  const Case cases[] = {{64, 64}, {63, 16}, {15, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.freeEntries << " free entries");
    DestroyPaletteQuantizer(&q);
    ASSERT_TRUE(InitPaletteQuantizer(&q));
    AddPictureColours(&q, photo);
    SplitCounts counts = ChooseSplitCounts(c.freeEntries);
    reduce(&q, counts.red, counts.green, counts.blue);
    EXPECT_EQ(q.maxColours, c.atMost);
    uint32_t count = buildPalette(&q);
    EXPECT_LE(count, c.atMost);
    EXPECT_GT(count, c.atMost / 2);   // a photograph fills most boxes
    std::vector<Entry> got = entries();
    // Leaf boxes do not overlap, so no two centres can be the same.
    EXPECT_EQ(std::set<Entry>(got.begin(), got.end()).size(), got.size());
    std::vector<Entry> centres;
    LeafCentres(q, q.root, ColourBox{{0, 0, 0}, {16, 16, 16}}, &centres);
    EXPECT_EQ(got, centres);
  }
  FreeGlobalBlock(photo);
}

TEST(DisplayPalette, NullWithoutAPaletteDevice) {
  long live = LiveBlockCount();
  MemoryHandle picture = CreateDib(4, 4, 24);
#ifdef _WIN32
  // Wine's display is a true-colour one, as nearly every display today.
  HDC screen = GetDC(nullptr);
  // The check is skipped on a display that does use palettes, where a palette may rightly be
  // returned.
  if (!(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE)) {
    EXPECT_EQ(CreateDisplayPalette(picture, screen), nullptr);
  }
  ReleaseDC(nullptr, screen);
#else
  EXPECT_EQ(CreateDisplayPalette(picture, nullptr), nullptr);
#endif
  FreeGlobalBlock(picture);
  EXPECT_EQ(LiveBlockCount(), live);
}

#ifdef _WIN32
TEST(DisplayPalette, ColourTablePaletteHoldsTheTableAsIs) {
  long live = LiveBlockCount();
  MemoryHandle picture = CreateDib(3, 2, 8);
  ASSERT_NE(picture, nullptr);
  // Shorten the table to 20 entries in place: the block only has to be at least that large.
  uint8_t* p = static_cast<uint8_t*>(BlockLock(picture));
  // Sets the low byte of the used-colours field; the rest is already 0, so the table now counts 20
  // entries.
  p[32] = 20;
  for (int i = 0; i < 20; ++i) {
    p[40 + 4 * i] = uint8_t(i);            // blue
    p[40 + 4 * i + 1] = uint8_t(100 + i);  // green
    p[40 + 4 * i + 2] = uint8_t(200 + i);  // red
    // A non-zero fourth byte shows that it is not carried over into peFlags, which must be 0.
    p[40 + 4 * i + 3] = 0x55;
  }
  BlockUnlock(picture);
  HPALETTE palette = CreateColorTablePalette(picture);
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY got[32] = {};
  // 32 entries are asked for and 20 come back, so the palette is exactly as long as the shortened
  // table.
  EXPECT_EQ(GetPaletteEntries(palette, 0, 32, got), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(got[i].peRed, 200 + i);
    EXPECT_EQ(got[i].peGreen, 100 + i);
    EXPECT_EQ(got[i].peBlue, i);
    EXPECT_EQ(got[i].peFlags, 0);
  }
  DeleteObject(palette);
  MemoryHandle deep = CreateDib(3, 2, 24);
  // A 24-bit picture has no colour table, so there is nothing to build a palette from.
  EXPECT_EQ(CreateColorTablePalette(deep), nullptr);
  FreeGlobalBlock(deep);
  FreeGlobalBlock(picture);
  EXPECT_EQ(LiveBlockCount(), live);
}
#endif

}  // namespace
