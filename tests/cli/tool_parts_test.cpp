// The tool's parts whose edge cases the end-to-end runs cannot reach cheaply.
#include "cli/json_writer.h"
#include "cli/picture_convert.h"
#include "cli/picture_meta.h"
#include "cli/time_text.h"

#include <gtest/gtest.h>

namespace {
TEST(JsonQuote, EscapesWhatJsonRequiresAndReplacesBytesThatAreNotUtf8) {
  struct Case {
    std::string text, quoted;
  };
  // The text with a zero byte is given its length, as a plain literal would end there. Each byte
  // of a bad sequence turns into its own U+FFFD: two for the overlong form, three for the
  // surrogate. The slash stays as it is, while 0x7f is escaped.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c/", "\"a\\\"b\\\\c/\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {std::string("nul\0in", 6), "\"nul\\u0000in\""},
      {"日本 😀", "\"日本 😀\""},
      {"bad \xff\xfe end", "\"bad \xEF\xBF\xBD\xEF\xBF\xBD end\""},
      {"cut \xE6\x97", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonQuote(c.text), c.quoted) << c.quoted;
}

TEST(JsonWriter, NestsWithCommasBetweenMembers) {
  JsonWriter w;
  JsonBeginArray(w);
  JsonBeginObject(w);
  JsonKey(w, "a");
  JsonNumber(w, -1);
  JsonKey(w, "b");
  JsonBeginArray(w);
  JsonEndArray(w);
  JsonEndObject(w);
  JsonNull(w);
  JsonEndArray(w);
  // An empty array closes on the same line, a filled one indents by two spaces a level, and the
  // outermost end adds a line break.
  EXPECT_EQ(w.out, "[\n  {\n    \"a\": -1,\n    \"b\": []\n  },\n  null\n]\n");
}

TEST(SquarePixelSize, ShrinksOneAxisTheWayTheViewerDoes) {
  struct Case {
    uint32_t width, height;
    uint16_t x, y;
    uint32_t squareWidth, squareHeight;
  };
  // The axis along which pixels are longer keeps its size and the other shrinks. For 5 x 7 at 3:2,
  // the height is 7 * 2 / 3 = 4.67, cut to 4. At 65535:1 a height of 3 would become 0 and is
  // raised to 1.
  const Case cases[] = {
      {640, 400, 2, 1, 640, 200},   // the viewer's own examples
      {640, 400, 1, 2, 320, 400},
      {640, 400, 1, 1, 640, 400},
      {5, 7, 3, 2, 5, 4},                           // rounds down
      {65535, 65535, 65535, 65534, 65535, 65534},   // no overflow in the product
      {4, 3, 65535, 1, 4, 1},                       // never below one pixel
      {4, 3, 0, 5, 4, 3},                           // an aspect of 0 leaves the size alone
  };
  for (const Case& c : cases) {
    PictureSize size = SquarePixelSize(c.width, c.height, c.x, c.y);
    EXPECT_EQ(size.width, c.squareWidth) << c.x << ":" << c.y;
    EXPECT_EQ(size.height, c.squareHeight) << c.x << ":" << c.y;
  }
}

TEST(AspectFromResolution, IsTheInverseRatioInSixteenBits) {
  struct Case {
    uint32_t resX, resY;
    uint16_t x, y;
  };
  // Fewer pixels per unit across means wider pixels: 2835 by 5670 gives 2:1. Ratios are reduced
  // first, so 300000 by 100000 fits as 1:3. One that is still too large stops at 65535, as
  // 200000:1 does.
  const Case cases[] = {
      {2835, 2835, 1, 1}, {2835, 5670, 2, 1}, {3, 2, 2, 3}, {1, 200000, 65535, 1}, {300000, 100000, 1, 3},
      {1000000, 999999, 65535, 65535},   // too fine for 16 bits: the nearest ratio that fits
  };
  for (const Case& c : cases) {
    PixelAspect a = AspectFromResolution(c.resX, c.resY);
    EXPECT_EQ(a.x, c.x) << c.resX << "," << c.resY;
    EXPECT_EQ(a.y, c.y) << c.resX << "," << c.resY;
  }
}

TEST(TimeText, KnowsLeapDaysAndWeekdays) {
  EXPECT_EQ(IsoTimeText(0), "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(Rfc1123TimeText(0), "Thu, 01 Jan 1970 00:00:00 +0000");
  // 2000 is a leap year because it divides by 400, though other century years are not. The next
  // check is 86399 seconds later, the last second of the same day.
  EXPECT_EQ(IsoTimeText(951782400), "2000-02-29 00:00:00 UTC");
  EXPECT_EQ(Rfc1123TimeText(951868799), "Tue, 29 Feb 2000 23:59:59 +0000");
  // The largest unsigned 32-bit time, well past the point where a signed one would turn negative.
  EXPECT_EQ(Rfc1123TimeText(4294967295), "Sun, 07 Feb 2106 06:28:15 +0000");
}
}
