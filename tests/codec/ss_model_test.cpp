// The parts of the Z5SS model that decoder and encoder share: fold code, fold table,
// cache buckets with their move-to-front rule, and the component prediction.
#include "codec/blocks/ss_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

// Codes step away from prediction p, odd ones up and even ones down: with p 10, codes 1 to 4 give
// 11, 9, 12, 8. Once the nearer end of the range is used up, the remaining codes run on towards
// the far end. Near the bottom the code then is the value (p 10, code 21 gives 21). Near the top
// it is max minus code (p 250, code 11 gives 244). The 127 and 128 rows pin the switch between the
// two cases.
TEST(FoldCode, WorkedExamples) {
  struct Case {
    int max, p, t, value;
  };
  const Case cases[] = {
      {255, 10, 0, 10},   {255, 10, 1, 11},   {255, 10, 2, 9},    {255, 10, 3, 12},  {255, 10, 4, 8},
      {255, 10, 20, 0},   {255, 10, 21, 21},  {255, 250, 0, 250}, {255, 250, 1, 251}, {255, 250, 2, 249},
      {255, 250, 9, 255}, {255, 250, 10, 245}, {255, 250, 11, 244}, {31, 20, 21, 31},  {31, 20, 22, 9},
      {31, 20, 31, 0},    {31, 0, 31, 31},    {31, 31, 0, 31},    {255, 127, 255, 255}, {255, 128, 255, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foldDecode(c.p, c.t, c.max), c.value) << "M " << c.max << " p " << c.p << " t " << c.t;
    EXPECT_EQ(foldEncode(c.p, c.value, c.max), c.t) << "M " << c.max << " p " << c.p << " v " << c.value;
  }
}

TEST(FoldCode, EncodeInvertsDecodeForEveryPredictionAndValue) {
  for (int max : {31, 255}) {
    for (int p = 0; p <= max; ++p) {
      for (int v = 0; v <= max; ++v) {
        // For a fixed p there are as many values as codes, so codes that stay in 0..max and decode
        // back to their value must use each code exactly once.
        int t = foldEncode(p, v, max);
        ASSERT_GE(t, 0);
        ASSERT_LE(t, max);
        ASSERT_EQ(foldDecode(p, t, max), v) << "M " << max << " p " << p << " v " << v;
      }
    }
  }
}

TEST(FoldTable, EveryRowIsAPermutationOfTheFiveBitValues) {
  const FoldRow* table = foldTable();
  for (int p = 0; p < 32; ++p) {
    // Sorting a copy and comparing it with 0..31 catches a duplicate and a missing value alike.
    std::vector<int> row(table[p], table[p] + 32);
    std::sort(row.begin(), row.end());
    std::vector<int> all(32);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(row, all) << "row " << p;
    for (int t = 0; t < 32; ++t) EXPECT_EQ(table[p][t], foldDecode(p, t, 31));
  }
}

TEST(FoldTable, ThreadsStartingAtOnceSeeOneCompleteTable) {
  std::vector<const FoldRow*> seen(8);
  std::vector<int> sums(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own elements of seen and sums, which therefore need no lock; the
  // main thread reads them after the joins.
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      seen[i] = foldTable();
      for (int p = 0; p < 32; ++p)
        for (int t = 0; t < 32; ++t) sums[i] += seen[i][p][t];
    });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    // A full row holds 0..31 and sums to 496, so 32 rows give 15872. An entry read before it was
    // filled would spoil the sum.
    EXPECT_EQ(sums[i], 32 * (31 * 32 / 2));
  }
}

TEST(ColourCache, BucketIsTopBitsOfGreenRedBlue) {
  EXPECT_EQ(bucketIndex(0x000000), 0u);
  EXPECT_EQ(bucketIndex(0x00E000), 7u * 64);
  EXPECT_EQ(bucketIndex(0xE00000), 7u * 8);
  EXPECT_EQ(bucketIndex(0x0000E0), 7u);
  EXPECT_EQ(bucketIndex(0x1F1F1F), 0u);   // low bits choose nothing
  // Green 0xC0 has top bits 6, red 0x20 has 1 and blue 0xA0 has 5, giving bucket 397 of 0..511.
  EXPECT_EQ(bucketIndex(0x20C0A0), 6u * 64 + 1u * 8 + 5u);
}

// The hit goes to the front, the old front goes to slot hit / 2, and the entry from there fills
// the hit's slot. For hit 5, 15 moves to slot 0, 10 to slot 2 and 12 to slot 5; the rest stay put.
// Hit 1 becomes a plain swap.
TEST(ColourCache, MoveToFrontPassesTwoEntriesBack) {
  struct Case {
    unsigned hit;
    std::vector<PixelWord> after;   // the first six entries
  };
  const Case cases[] = {
      {0, {10, 11, 12, 13, 14, 15}},
      {1, {11, 10, 12, 13, 14, 15}},
      {2, {12, 10, 11, 13, 14, 15}},
      {3, {13, 10, 12, 11, 14, 15}},
      {5, {15, 11, 10, 13, 14, 12}},
  };
  for (const Case& c : cases) {
    PixelWord bucket[kSsBucketEntries];
    for (int i = 0; i < kSsBucketEntries; ++i) bucket[i] = PixelWord(10 + i);
    moveToFront(bucket, c.hit);
    EXPECT_EQ(std::vector<PixelWord>(bucket, bucket + 6), c.after) << c.hit;
  }

  PixelWord bucket[kSsBucketEntries];
  for (int i = 0; i < kSsBucketEntries; ++i) bucket[i] = PixelWord(10 + i);
  // Halfway to 30 is slot 15, whose 25 moves to slot 30 while the old front, 10, takes its place.
  // Slot 31 keeps its 41.
  moveToFront(bucket, 30);
  EXPECT_EQ(bucket[0], 40u);
  EXPECT_EQ(bucket[15], 10u);
  EXPECT_EQ(bucket[30], 25u);
  EXPECT_EQ(bucket[31], 41u);
}

TEST(ColourCache, NewColourEntersAtTheFrontAndEntryThirtyDropsOut) {
  PixelWord bucket[kSsBucketEntries];
  for (int i = 0; i < kSsBucketEntries; ++i) bucket[i] = PixelWord(100 + i);
  pushFront(bucket, 7);
  EXPECT_EQ(bucket[0], 7u);
  // Slot 30 ends with 129, the former entry 29, so the old 130 is gone.
  for (int i = 1; i <= 30; ++i) EXPECT_EQ(bucket[i], PixelWord(100 + i - 1)) << i;
  EXPECT_EQ(bucket[31], 131u);   // never written
}

// The encoder's three fold codes at once (side by side where SSE2 is there) equal the codes
// of each component on its own, over corners of the range and random pixels at both depths.
TEST(Prediction, FoldCodesOfAColourMatchEachComponent) {
  std::mt19937 rng(5);
  const uint8_t corners[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
  for (const ComponentDepth* d : {&kDepth24, &kDepth15}) {
    // At 15 bits a component occupies the top five bits of its byte, so the low three are cleared
    // before coding.
    PixelWord mask = d == &kDepth15 ? 0xF8F8F8u : 0xFFFFFFu;
    auto pixel = [&](uint32_t r, uint32_t g, uint32_t b) { return PixelWord(r << 16 | g << 8 | b) & mask; };
    for (int i = 0; i < 20000; ++i) {
      PixelWord p[3];
      for (PixelWord& v : p) {
        // Drawn once per pixel, so its three components are either all corners or all random.
        bool corner = rng() % 2;
        auto c = [&] { return corner ? uint32_t(corners[rng() % 9]) : uint32_t(rng() % 256); };
        v = pixel(c(), c(), c());
      }
      FoldCodes fast = foldCodes(p[0], p[1], p[2], *d);
      FoldCodes plain = foldCodesByComponent(p[0], p[1], p[2], *d);
      ASSERT_EQ(fast.green, plain.green) << std::hex << p[0] << " " << p[1] << " " << p[2];
      ASSERT_EQ(fast.red, plain.red) << std::hex << p[0] << " " << p[1] << " " << p[2];
      ASSERT_EQ(fast.blue, plain.blue) << std::hex << p[0] << " " << p[1] << " " << p[2];
    }
  }
}

TEST(Prediction, AveragesAndClampsAfterGreen) {
  // Halves round down: red 10 and 11 average to 10.
  Components a = averageComponents(0x0A1420, 0x0B1521, kDepth24);
  EXPECT_EQ(a.red, 0x0A);
  EXPECT_EQ(a.green, 0x14);
  EXPECT_EQ(a.blue, 0x20);
  Components b = averageComponents(0xF8F8F8, 0x080808, kDepth15);
  EXPECT_EQ(b.red, 16);   // (31 + 1) / 2
  EXPECT_EQ(b.green, 16);
  EXPECT_EQ(b.blue, 16);
  EXPECT_EQ(predictAfterGreen(10, 0, 200, 255), 0);
  EXPECT_EQ(predictAfterGreen(250, 200, 10, 255), 255);
  EXPECT_EQ(predictAfterGreen(30, 31, 0, 31), 31);
  EXPECT_EQ(predictAfterGreen(20, 15, 10, 255), 25);
  // Five-bit components return to the top of their bytes, giving 0xF80810.
  EXPECT_EQ(joinComponents({31, 1, 2}, kDepth15), PixelWord(31u << 19 | 1u << 11 | 2u << 3));
}
