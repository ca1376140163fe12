// Pictures of every colour type go through encode and decode and come back with the pixels
// they should have, at both depths and in both codings.
#include "tests/cli/picture_fixtures.h"
#include "tests/cli/z5_runner.h"
#include "tests/support/test_files.h"

#include "image/bmp_reader.h"

#include <gtest/gtest.h>

#ifdef ZAG5_CLI_PNG
#include <png.h>
#endif

namespace {
// Both fields are passed as they stand to --format and --depth.
struct Coding {
  const char* format;
  const char* depth;
};

const Coding kCodings[] = {{"Z5SS", "24"}, {"Z5SF", "24"}, {"Z5SS", "15"}, {"Z5SF", "15"}};

uint32_t expectAtDepth(uint32_t pixel, const Coding& coding) {
  // At 15 bits each channel keeps its top five bits and the lower three come back as zeros, not as
  // copies of the upper ones: 0x123456 becomes 0x103050 and white becomes 0xF8F8F8.
  return std::string(coding.depth) == "15" ? pixel & 0xF8F8F8u : pixel;
}

// Flat areas, edges and noise, so that runs, the cache and the chains all get used.
uint32_t pattern(uint32_t x, uint32_t y, uint32_t c) {
  // Values are 16 bits wide, and callers cut them down to their own depth. The first four rows are
  // a black area with a hard edge at x = 9.
  if (y < 4) return x < 9 ? 0 : 0xFFFF;
  uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (c * 83492791u);
  h ^= h >> 13;
  // Every fifth row climbs one step each three pixels: x = 7 gives 2 * 0x1111 = 0x2222. The rest
  // is the upper half of a hash. Only this noise depends on c, so the other rows have the same
  // value in each channel.
  return (y % 5 == 0) ? (x / 3) * 0x1111u : h * 2654435761u >> 16;
}

// An odd width leaves partly used bytes at 1 and 4 bits, and BMP rows that need padding: 23 * 3 =
// 69 bytes are stored as 72.
constexpr uint32_t kWidth = 23, kHeight = 17;

std::vector<uint32_t> readBackBmp(const std::string& path) {
  MemoryHandle picture = LoadBmpHandle(path.c_str());
  // A failed load gives an empty vector, which the size check in the test catches before a pixel
  // is indexed.
  if (!picture) return {};
  std::vector<uint32_t> pixels = PicturePixels(picture);
  FreeGlobalBlock(picture);
  return pixels;
}

// ---- BMP inputs: these run in every build.

struct BmpKind {
  const char* name;
  uint16_t bitCount;
  // The number of colours in the table, which may be less than the depth allows; 0 for 24 bits,
  // where the values are colours themselves.
  uint32_t paletteSize;
};

// googletest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const BmpKind& kind, std::ostream* os) { *os << kind.name; }

class BmpRoundTrip : public ::testing::TestWithParam<BmpKind> {};

TEST_P(BmpRoundTrip, PixelsComeBackAtBothDepthsAndCodings) {
  const BmpKind kind = GetParam();
  std::vector<uint32_t> palette, values(kWidth * kHeight), expected(kWidth * kHeight);
  // The multiplier is odd, so no two entries share a colour and a wrong index shows up as a wrong
  // pixel.
  for (uint32_t i = 0; i < kind.paletteSize; ++i) palette.push_back((i * 0x3A7F1Du) & 0xFFFFFFu);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      // Two channels joined into 32 bits. A 24-bit picture takes green and blue from the first and
      // red from the second. An indexed one takes the remainder, which stays inside the table:
      // 0xFFFFFFFF % 200 is 95.
      uint32_t v = pattern(x, y, 0) | pattern(x, y, 1) << 16;
      uint32_t& value = values[y * kWidth + x];
      value = kind.bitCount == 24 ? v & 0xFFFFFFu : v % kind.paletteSize;
      // Kept at full depth; expectAtDepth reduces it during the comparison, so one table serves
      // all four codings.
      expected[y * kWidth + x] = kind.bitCount == 24 ? value : palette[value];
    }
  ScratchDir dir;
  std::string input = dir.path(std::string(kind.name) + ".bmp");
  WriteFileBytes(input, BuildTestBmp(kWidth, kHeight, kind.bitCount, values, palette));
  for (const Coding& coding : kCodings) {
    SCOPED_TRACE(std::string(coding.format) + " at " + coding.depth + " bits");
    // The names are the same for each coding, so from the second pass on the tool writes over
    // existing files.
    std::string z5 = dir.path("picture.Z5"), back = dir.path("back.bmp");
    Z5Run encode = RunZ5({"encode", input, "-o", z5, "--format", coding.format, "--depth", coding.depth});
    ASSERT_EQ(encode.status, 0) << encode.err;
    EXPECT_NE(encode.out.find(z5), std::string::npos) << encode.out;
    Z5Run decode = RunZ5({"decode", z5, "-o", back});
    ASSERT_EQ(decode.status, 0) << decode.err;
    std::vector<uint32_t> pixels = readBackBmp(back);
    // Checked before the loop, which indexes both vectors by the same position.
    ASSERT_EQ(pixels.size(), expected.size());
    for (size_t i = 0; i < pixels.size(); ++i)
      ASSERT_EQ(pixels[i], expectAtDepth(expected[i], coding)) << "pixel " << i % kWidth << "," << i / kWidth;
  }
}

// The kind names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, BmpRoundTrip,
                         ::testing::Values(BmpKind{"one_bit", 1, 2}, BmpKind{"four_bit", 4, 16},
                                           BmpKind{"eight_bit_short_table", 8, 200}, BmpKind{"rgb", 24, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

#ifdef ZAG5_CLI_PNG
// ---- PNG inputs.

struct PngKind {
  const char* name;
  int colourType;
  int bitDepth;
  bool interlaced;
  bool transparent;   // palette pictures: a tRNS table
};

int channelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// A channel of `bits` bits laid onto black by its alpha and rounded to 8 bits.
uint32_t onBlack(uint64_t value, uint64_t alpha, int bits) {
  uint64_t maximum = (uint64_t(1) << bits) - 1;
  // Adding maximum squared, half the divisor, rounds to the nearest. At 8 bits, value 200 and
  // alpha 128 give (13056000 + 65025) / 130050 = 100. At 4 bits, a full alpha just rescales, so 7
  // of 15 becomes 119. The 16-bit products need the 64-bit type.
  return uint32_t((value * alpha * 255 * 2 + maximum * maximum) / (2 * maximum * maximum));
}

void PrintTo(const PngKind& kind, std::ostream* os) { *os << kind.name; }

class PngRoundTrip : public ::testing::TestWithParam<PngKind> {};

TEST_P(PngRoundTrip, PixelsComeBackAtBothDepthsAndCodings) {
  const PngKind kind = GetParam();
  PngLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.colourType = kind.colourType;
  layout.bitDepth = kind.bitDepth;
  layout.interlaced = kind.interlaced;
  int channels = channelsOf(kind.colourType);
  bool palette = kind.colourType == PNG_COLOR_TYPE_PALETTE;
  uint32_t levels = 1u << kind.bitDepth;
  // For pictures without a palette the condition is false at once, and both tables stay empty.
  for (uint32_t i = 0; palette && i < levels; ++i) {
    uint32_t colour = (i * 0x5B3C7Du) & 0xFFFFFFu;
    layout.palette.push_back(uint8_t(colour >> 16));
    layout.palette.push_back(uint8_t(colour >> 8));
    layout.palette.push_back(uint8_t(colour));
    // Index 0 is opaque and the others take i * 37 modulo 256, so index 7 gets 259 - 256 = 3.
    if (kind.transparent) layout.alpha.push_back(uint8_t(i == 0 ? 255 : i * 37));
  }
  std::vector<uint32_t> expected(kWidth * kHeight);
  bool anyTransparent = false;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint32_t s[4];
      for (int c = 0; c < channels; ++c) {
        s[c] = pattern(x, y, uint32_t(c)) % levels;
        // Samples go in pixel by pixel with their channels side by side, top row first, as
        // PngLayout wants them.
        layout.samples.push_back(uint16_t(s[c]));
      }
      uint32_t rgb[3];
      if (palette) {
        uint64_t alpha = kind.transparent ? layout.alpha[s[0]] : 255;
        // Set from the pixels in use, not from the table, so an entry that no pixel refers to does
        // not count.
        anyTransparent |= alpha != 255;
        // Palette colours and alphas are 8 bits wide whatever the depth of the indices.
        for (int c = 0; c < 3; ++c) rgb[c] = onBlack(layout.palette[3 * s[0] + uint32_t(c)], alpha, 8);
      } else {
        bool hasAlpha = channels == 2 || channels == 4;
        // Alpha is the last channel. Without one, the highest level stands for opaque and onBlack
        // only scales the value to 8 bits.
        uint64_t alpha = hasAlpha ? s[channels - 1] : levels - 1;
        anyTransparent |= alpha != levels - 1;
        // Grey pictures repeat their single value in red, green and blue.
        for (int c = 0; c < 3; ++c) rgb[c] = onBlack(s[channels >= 3 ? c : 0], alpha, kind.bitDepth);
      }
      expected[y * kWidth + x] = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
    }
  ScratchDir dir;
  std::string input = dir.path(std::string(kind.name) + ".png");
  ASSERT_TRUE(WriteTestPng(input, layout));
  for (const Coding& coding : kCodings) {
    SCOPED_TRACE(std::string(coding.format) + " at " + coding.depth + " bits");
    std::string z5 = dir.path("picture.Z5"), back = dir.path("back.png");
    Z5Run encode = RunZ5({"encode", input, "-o", z5, "--format", coding.format, "--depth", coding.depth});
    ASSERT_EQ(encode.status, 0) << encode.err;
    // Checked both ways: the notice must appear when a pixel is not opaque and must be absent when
    // all are.
    EXPECT_EQ(encode.err.find("flattened onto black") != std::string::npos, anyTransparent) << encode.err;
    Z5Run decode = RunZ5({"decode", z5, "-o", back});
    ASSERT_EQ(decode.status, 0) << decode.err;
    PngPicture picture;
    // Whatever the input type, the decoded file has to be 8-bit RGB, or ReadTestPng fails here.
    ASSERT_TRUE(ReadTestPng(back, &picture));
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(picture.pixels[i], expectAtDepth(expected[i], coding)) << "pixel " << i % kWidth << "," << i / kWidth;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PngRoundTrip,
    ::testing::Values(PngKind{"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
                      PngKind{"grey4", PNG_COLOR_TYPE_GRAY, 4, false, false},
                      PngKind{"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
                      PngKind{"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
                      PngKind{"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
                      PngKind{"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
                      PngKind{"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
                      PngKind{"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, false, true},
                      PngKind{"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
                      PngKind{"rgb8_interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
                      PngKind{"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
                      PngKind{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
                      PngKind{"rgba16_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false}),
    [](const auto& info) { return std::string(info.param.name); });
#endif
}
