/*
 * Checks the integer arithmetic that turns a picture's size, aspect ratio and zoom into the size
 * shown. AspectFractions chooses one fraction for each axis, and ScaledLength multiplies by the
 * numerator, divides by the denominator and only then applies the zoom in percent. ScaleFits32 and
 * ClampedScaledLength deal with values beyond 32 bits, while DisplayAspect prepares the ratio read
 * from a file. The functions are called directly, without a viewer or window.
 */
#include "app/scale.h"

#include <gtest/gtest.h>

#include <climits>

namespace {
// One picture with its settings and the size expected for it. Mode 0 shrinks one axis and any
// other mode enlarges the opposite one: 640 x 400 at 2:1 becomes 640 x 200 or 1280 x 400.
struct ScaleCase {
  const char* what;
  int width, height, aspectX, aspectY, adjustMode, zoom;
  int64_t shownWidth, shownHeight;
};

const ScaleCase kScaleCases[] = {
    {"1:1 at 100 %", 640, 400, 1, 1, 0, 100, 640, 400},
    {"2:1 shrink", 640, 400, 2, 1, 0, 100, 640, 200},
    {"2:1 enlarge", 640, 400, 2, 1, 1, 100, 1280, 400},
    {"1:2 shrink", 640, 400, 1, 2, 0, 100, 320, 400},
    {"1:2 enlarge", 640, 400, 1, 2, 1, 100, 640, 800},
    {"any non-zero adjust mode enlarges", 640, 400, 2, 1, 7, 100, 1280, 400},
    {"zoom 50 truncates 641", 641, 641, 1, 1, 0, 50, 320, 320},
    // (5 * 2) / 3 = 3 first, then 3 * 150 / 100 = 4: the division before the zoom is kept.
    {"2/3 then 150 %", 5, 5, 2, 3, 0, 150, 4, 5 * 150 / 100},
    {"4:3 enlarge at 33 %", 100, 100, 4, 3, 1, 33, 133 * 33 / 100, 33},
};

// Takes each row through both steps. In the 4:3 row the width is 100 * 4 / 3 = 133, then 133 * 33
// / 100 = 43; the height keeps the fraction 1/1 and gives 33.
TEST(ScaleTest, ScaledSizesFollowTheOrderOfOperations) {
  for (const auto& c : kScaleCases) {
    ScaleFractions f = AspectFractions(c.aspectX, c.aspectY, c.adjustMode);
    EXPECT_EQ(ScaledLength(c.width, f.xNum, f.xDen, c.zoom), c.shownWidth) << c.what;
    EXPECT_EQ(ScaledLength(c.height, f.yNum, f.yDen, c.zoom), c.shownHeight) << c.what;
    EXPECT_TRUE(ScaleFits32(c.width, f.xNum, f.xDen, c.zoom)) << c.what;
  }
}

TEST(ScaleTest, FractionsForEachModeAndRatio) {
  struct {
    int aspectX, aspectY, adjustMode;
    ScaleFractions expected;
  } cases[] = {
      {3, 2, 0, {1, 1, 2, 3}}, {2, 3, 0, {2, 3, 1, 1}}, {3, 2, 1, {3, 2, 1, 1}},
      {2, 3, 1, {1, 1, 3, 2}}, {5, 5, 0, {1, 1, 5, 5}}, {5, 5, 1, {5, 5, 1, 1}},
  };
  // The fractions are compared unreduced, part by part. Equal aspects follow the same branch as a
  // wider x: 5:5 gives y 5/5 in mode 0 and x 5/5 in mode 1, both worth 1.
  for (const auto& c : cases) {
    ScaleFractions f = AspectFractions(c.aspectX, c.aspectY, c.adjustMode);
    EXPECT_EQ(f.xNum, c.expected.xNum) << c.aspectX << ":" << c.aspectY << " mode " << c.adjustMode;
    EXPECT_EQ(f.xDen, c.expected.xDen) << c.aspectX << ":" << c.aspectY << " mode " << c.adjustMode;
    EXPECT_EQ(f.yNum, c.expected.yNum) << c.aspectX << ":" << c.aspectY << " mode " << c.adjustMode;
    EXPECT_EQ(f.yDen, c.expected.yDen) << c.aspectX << ":" << c.aspectY << " mode " << c.adjustMode;
  }
}

TEST(ScaleTest, DivisionsTruncateTowardZero) {
  // (5 * -2) / 3 is -3, not -4; -3 * 150 / 100 is -4.
  EXPECT_EQ(ScaledLength(5, -2, 3, 150), -4);
  // 7 * 1 / 2 is 3, and 3 * -50 / 100 is -1, not -2.
  EXPECT_EQ(ScaledLength(7, 1, 2, -50), -1);
}

TEST(ScaleTest, LargeProductsNeitherWrapNorPassForSmallOnes) {
  // 65535 x 65535 at 100 % does not fit 32 bits; a wrapped product would look harmless.
  EXPECT_EQ(ScaledLength(65535, 65535, 1, 100), 65535LL * 65535);
  // The true product is 4294836225, above INT_MAX; wrapped to 32 bits it would read as -131071.
  EXPECT_FALSE(ScaleFits32(65535, 65535, 1, 100));
  EXPECT_EQ(ClampedScaledLength(65535, 65535, 1, 100), INT_MAX);
  EXPECT_EQ(ClampedScaledLength(65535, -65535, 1, 100), INT_MIN);
  // The product alone overflows although the result would fit.
  EXPECT_FALSE(ScaleFits32(65535, 65535, 65535, 100));
  // Zoom overflows only after the division.
  EXPECT_FALSE(ScaleFits32(65535, 1, 1, 40000));
  // 65535 * 30000 is 1966050000 and fits before the division by 100; with 40000 it is 2621400000
  // and does not.
  EXPECT_TRUE(ScaleFits32(65535, 1, 1, 30000));
}

// A zero denominator is answered with length 0, and ScaleFits32 reports false for it, so the two
// must be read together to tell it from a real length of 0.
TEST(ScaleTest, ZeroDenominatorGivesZeroNotACrash) {
  EXPECT_EQ(ScaledLength(640, 1, 0, 100), 0);
  EXPECT_FALSE(ScaleFits32(640, 1, 0, 100));
}

// One zero resets both sides: 4:0 becomes 1:1, not 4:1. The outputs start at -1 so that a value
// left unwritten fails.
TEST(ScaleTest, FileAspectWithAZeroIsShownSquare) {
  struct {
    unsigned fileX, fileY;
    int x, y;
  } cases[] = {{0, 3, 1, 1}, {4, 0, 1, 1}, {0, 0, 1, 1}, {4, 3, 4, 3}, {65535, 1, 65535, 1}};
  for (const auto& c : cases) {
    int x = -1, y = -1;
    DisplayAspect(c.fileX, c.fileY, &x, &y);
    EXPECT_EQ(x, c.x) << c.fileX << ":" << c.fileY;
    EXPECT_EQ(y, c.y) << c.fileX << ":" << c.fileY;
  }
}
}  // namespace
