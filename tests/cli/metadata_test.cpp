// Header texts, pixel aspect and time stamp travel between ZAG5 headers and PNG chunks, the
// artist defaults come from the environment, and --square applies the aspect to the pixels.
#include "tests/cli/json_value.h"
#include "tests/cli/picture_fixtures.h"
#include "tests/cli/z5_runner.h"
#include "tests/support/test_files.h"

#include "image/bmp_reader.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#ifdef ZAG5_CLI_PNG
#include <png.h>
#endif

namespace {
std::string textOf(const JsonValue& info, const char* name) {
  const JsonValue* v = info.find(name);
  return v && v->kind == JsonValue::kString ? v->text : "<missing " + std::string(name) + ">";
}

// A 24-bit BMP whose rows or columns alternate between two colours in pairs.
std::string writeStripes(const ScratchDir& dir, uint32_t width, uint32_t height, bool rows) {
  std::vector<uint32_t> values;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) values.push_back((rows ? y : x) % 2 == 0 ? 0x102030u : 0x405061u);
  std::string path = dir.path("stripes.bmp");
  WriteFileBytes(path, BuildTestBmp(width, height, 24, values, {}));
  return path;
}

struct SquareCase {
  const char* aspect;
  uint32_t width, height;
  uint32_t squareWidth, squareHeight;
};

TEST(SquarePixels, OneAxisShrinksByTheAspectAndPixelsAreAveraged) {
  const SquareCase cases[] = {
      {"2:1", 6, 8, 6, 4},   // wide pixels: fewer rows
      {"1:2", 6, 8, 3, 8},   // tall pixels: fewer columns
      {"3:2", 5, 7, 5, 4},   // 7 x 2 / 3 rounds down
      {"1:1", 5, 7, 5, 7},
      {"9:1", 4, 3, 4, 1},   // never below one row
  };
  for (const SquareCase& c : cases) {
    SCOPED_TRACE(c.aspect);
    ScratchDir dir;
    bool shrinkRows = c.squareHeight != c.height;
    std::string input = writeStripes(dir, c.width, c.height, shrinkRows);
    std::string z5 = dir.path("p.Z5"), square = dir.path("square.bmp");
    ASSERT_EQ(RunZ5({"encode", input, "-o", z5, "--aspect", c.aspect}).status, 0);
    Z5Run decode = RunZ5({"decode", z5, "--square", "-o", square});
    ASSERT_EQ(decode.status, 0) << decode.err;
    MemoryHandle picture = LoadBmpHandle(square.c_str());
    ASSERT_NE(picture, nullptr);
    DibInfo info;
    GetDibInfo(picture, &info);
    EXPECT_EQ(uint32_t(info.width), c.squareWidth);
    EXPECT_EQ(uint32_t(info.height), c.squareHeight);
    std::vector<PixelWord> pixels = PicturePixels(picture);
    FreeGlobalBlock(picture);
    if (std::string(c.aspect) == "2:1" || std::string(c.aspect) == "1:2") {
      // Each output pixel covers one stripe of each colour: the rounded mean of the two.
      for (PixelWord p : pixels) ASSERT_EQ(p, 0x283849u);
    }
    if (std::string(c.aspect) == "1:1") {
      // Nothing to resample: the stripes stay as they were.
      EXPECT_EQ(pixels[0], 0x102030u);
      EXPECT_EQ(pixels[1], 0x405061u);
    }
  }
}

// The hex of a text as a header field of `width` bytes holds it: space-padded.
std::string paddedHex(const std::string& text, size_t width) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  for (size_t i = text.size(); i < width; ++i) hex += "20";
  return hex;
}

struct ArtistCase {
  const char* name;
  Environment set;
  std::vector<std::string> unset;
  std::string artist;   // empty: the library's default text
};

TEST(DefaultArtist, ComesFromZagUserThenUserAndIsCutToItsField) {
  const ArtistCase cases[] = {
      {"ZAG_USER first", {{"ZAG_USER", "zag"}, {"USER", "user"}}, {}, "zag"},
      {"USER when ZAG_USER is not set", {{"USER", "user"}}, {"ZAG_USER"}, "user"},
      {"USER cut to 18 bytes", {{"USER", "abcdefghijklmnopqrstuvwxy"}}, {"ZAG_USER"}, "abcdefghijklmnopqr"},
#ifndef _WIN32
      // Windows has no empty variables: setting one removes it.
      {"an empty ZAG_USER hides USER", {{"ZAG_USER", ""}, {"USER", "user"}}, {}, ""},
#endif
      {"neither set", {}, {"ZAG_USER", "USER"}, ""},
  };
  for (const ArtistCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string input = writeStripes(dir, 4, 4, true), z5 = dir.path("p.Z5");
    Z5Run run = RunZ5({"encode", input, "-o", z5}, c.set, c.unset);
    ASSERT_EQ(run.status, 0) << run.err;
    JsonValue info;
    std::string error;
    ASSERT_TRUE(InfoOf(z5, &info, &error)) << error;
    if (c.artist.empty())
      EXPECT_EQ(textOf(info, "artist"), "(作者不明)");
    else
      EXPECT_EQ(textOf(info, "artistHex"), paddedHex(c.artist, 18));
  }
}

#ifdef ZAG5_CLI_PNG
double numberOf(const JsonValue& info, const char* name) {
  const JsonValue* v = info.find(name);
  return v && v->kind == JsonValue::kNumber ? v->number : -1;
}

std::string writeSmallPng(const ScratchDir& dir, const std::map<std::string, std::string>& texts, uint32_t resX = 0,
                          uint32_t resY = 0) {
  PngLayout layout;
  layout.width = 5;
  layout.height = 3;
  layout.colourType = PNG_COLOR_TYPE_RGB;
  for (uint32_t i = 0; i < 5 * 3 * 3; ++i) layout.samples.push_back(uint16_t(i * 17 % 256));
  layout.texts = texts;
  layout.resX = resX;
  layout.resY = resY;
  std::string path = dir.path("input.png");
  EXPECT_TRUE(WriteTestPng(path, layout));
  return path;
}

TEST(Metadata, SurvivesDecodeAndEncodeAgain) {
  ScratchDir dir;
  std::string first = dir.path("first.Z5"), png = dir.path("first.png"), second = dir.path("second.Z5");
  std::string comment = "line one\nline two with \"quotes\"";
  Z5Run encode = RunZ5({"encode", writeSmallPng(dir, {}), "-o", first, "--artist", "山田太郎", "--title", "Chelsea",
                        "--comment", comment, "--aspect", "2:1", "--depth", "15"});
  ASSERT_EQ(encode.status, 0) << encode.err;
  JsonValue original;
  std::string error;
  ASSERT_TRUE(InfoOf(first, &original, &error)) << error;

  ASSERT_EQ(RunZ5({"decode", first, "-o", png}).status, 0);
  PngPicture picture;
  ASSERT_TRUE(ReadTestPng(png, &picture));
  EXPECT_EQ(picture.texts["Author"], "山田太郎");
  EXPECT_TRUE(picture.textIsUtf8["Author"]);
  EXPECT_EQ(picture.texts["Title"], "Chelsea");
  EXPECT_FALSE(picture.textIsUtf8["Title"]);
  EXPECT_EQ(picture.texts["Comment"], comment);
  ASSERT_TRUE(picture.hasResolution);
  // Twice as wide as tall: half as many pixels per unit across as down.
  EXPECT_EQ(picture.resX, 1u);
  EXPECT_EQ(picture.resY, 2u);
  // The stamp in the form the PNG chunk suggests, e.g. "Sun, 20 Dec 2026 04:00:17 +0000".
  std::string created = picture.texts["Creation Time"];
  EXPECT_EQ(created.size(), 31u) << created;
  EXPECT_EQ(created.substr(25), " +0000");

  // The PNG's texts and aspect are the defaults of a new encode; the environment's artist
  // comes after them.
  Z5Run again = RunZ5({"encode", png, "-o", second}, {{"ZAG_USER", "someone else"}});
  ASSERT_EQ(again.status, 0) << again.err;
  JsonValue copy;
  ASSERT_TRUE(InfoOf(second, &copy, &error)) << error;
  for (const char* name : {"artistHex", "titleHex", "commentHex"}) EXPECT_EQ(textOf(copy, name), textOf(original, name)) << name;
  EXPECT_EQ(numberOf(copy, "aspectX"), 2);
  EXPECT_EQ(numberOf(copy, "aspectY"), 1);
}

TEST(Metadata, OptionsOverrideWhatThePngCarries) {
  ScratchDir dir;
  std::string png = writeSmallPng(dir, {{"Author", "Ann"}, {"Title", "From the file"}, {"Comment", "file comment"}}, 2835, 5670);
  std::string z5 = dir.path("out.Z5");
  ASSERT_EQ(RunZ5({"encode", png, "-o", z5}).status, 0);
  JsonValue info;
  std::string error;
  ASSERT_TRUE(InfoOf(z5, &info, &error)) << error;
  EXPECT_EQ(textOf(info, "artist"), "Ann");
  EXPECT_EQ(textOf(info, "title"), "From the file");
  EXPECT_EQ(textOf(info, "comment"), "file comment");
  // 2835 pixels per unit across and 5670 down: a pixel twice as wide as tall.
  EXPECT_EQ(numberOf(info, "aspectX"), 2);
  EXPECT_EQ(numberOf(info, "aspectY"), 1);

  ASSERT_EQ(RunZ5({"encode", png, "-o", z5, "--title", "Mine", "--aspect", "3:4", "--comment", ""}).status, 0);
  ASSERT_TRUE(InfoOf(z5, &info, &error)) << error;
  EXPECT_EQ(textOf(info, "artist"), "Ann");
  EXPECT_EQ(textOf(info, "title"), "Mine");
  EXPECT_EQ(textOf(info, "comment"), "");
  EXPECT_EQ(numberOf(info, "aspectX"), 3);
  EXPECT_EQ(numberOf(info, "aspectY"), 4);
}

TEST(Metadata, APngTextShiftJisCannotHoldIsAnErrorNamingIt) {
  ScratchDir dir;
  std::string png = writeSmallPng(dir, {{"Author", "Zoë"}});
  Z5Run run = RunZ5({"encode", png, "-o", dir.path("out.Z5")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("'ë' (U+00EB)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Author"), std::string::npos) << run.err;
  EXPECT_FALSE(FileExists(dir.path("out.Z5").c_str()));
}
#endif
}
