/*
 * Checks the progress line's wording and drawing rule, and the choice and storing of the first
 * name on a command line. FirstCommandToken works on UTF-16 text, and StoreCommandToken then
 * writes such a token as UTF-8 into a buffer of fixed size. No viewer is started: the functions
 * are called directly with plain values.
 */
#include "app/command_line.h"
#include "app/progress_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
std::wstring format(ProgressKind kind, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  wchar_t text[128];
  FormatProgressText(kind, a, b, c, d, text, 128);
  return text;
}

TEST(ProgressTextTest, EachCallbackHasItsFormat) {
  EXPECT_EQ(format(ProgressKind::kLoad, 1, 3, 10, 400), L" Loading  Block 1 / 3  Line 10 / 400  ");
  // The largest 16-bit values show that rows are printed unsigned; 65535 must not turn into -1.
  EXPECT_EQ(format(ProgressKind::kSave, 2, 2, 65535, 65535), L" Saving  Pass 2 / 2  Line 65535 / 65535  ");
  // The two 9s do not appear: the filter text uses only the line and the number of lines.
  EXPECT_EQ(format(ProgressKind::kFilter, 9, 9, 20, 30), L" Filtering  Line 20 / 30  ");
}

TEST(ProgressTextTest, ATooSmallBufferIsCutAndTerminated) {
  wchar_t text[8];
  FormatProgressText(ProgressKind::kLoad, 1, 3, 10, 400, text, 8);
  // Only the bound is checked, not where the text is cut; without a terminator wcslen would run
  // past the buffer.
  EXPECT_LT(std::wcslen(text), 8u);
}

TEST(ProgressTextTest, EveryTenthRowAndTheLastAreDrawn) {
  struct {
    uint16_t line, lines;
    bool drawn;
  } cases[] = {{25, 100, false}, {0, 100, true}, {30, 100, true}, {100, 100, true},
               {7, 7, true},     {1, 7, false},  {9, 400, false}, {65535, 65535, true}};
  // A row is drawn when it divides by ten, 0 included, or equals the total: 25 of 100 is skipped,
  // 7 of 7 is drawn.
  for (const auto& c : cases) {
    EXPECT_EQ(ShouldDrawProgress(c.line, c.lines), c.drawn) << c.line << " of " << c.lines;
  }
}

TEST(CommandLineTest, FirstTokenThatIsNoOption) {
  struct {
    const char16_t* line;
    std::u16string token;
  } cases[] = {
      {u"-a /b first.Z5 second.Z5", u"first.Z5"},
      {u"  \t-x\t /y  ", u""},
      {u"", u""},
      {u"name", u"name"},
      {u"\tpicture.Z5\t-a", u"picture.Z5"},
      {u"-/ x-y", u"x-y"},
  };
  // Only a leading - or / marks an option, so "-/" is skipped while "x-y" counts as a name.
  for (const auto& c : cases) {
    EXPECT_EQ(FirstCommandToken(c.line), c.token);
  }
  // A null line is accepted and gives the same empty token as a line without names.
  EXPECT_EQ(FirstCommandToken(nullptr), u"");
}

TEST(CommandLineTest, StoredTokenIsCutAtACharacterBoundary) {
  char out[128];
  StoreCommandToken(std::u16string(200, u'a'), out, sizeof out);
  EXPECT_EQ(std::strlen(out), 127u);

  // 42 three-byte characters fill 126 bytes; the 43rd would need 129.
  StoreCommandToken(std::u16string(50, u'\u753B'), out, sizeof out);
  EXPECT_EQ(std::strlen(out), 126u);
  EXPECT_EQ(std::string(out).substr(0, 3), "\xE7\x94\xBB");

  // A surrogate pair is four bytes and stays whole.
  std::u16string pair = u"\U0001F600";
  // The buffer holds 127 bytes and the terminator. After 125 letters two bytes are left, so the
  // four-byte character is dropped whole; after 123 letters it fits exactly.
  StoreCommandToken(std::u16string(125, u'b') + pair, out, sizeof out);
  EXPECT_EQ(std::strlen(out), 125u);
  StoreCommandToken(std::u16string(123, u'b') + pair, out, sizeof out);
  EXPECT_EQ(std::string(out).substr(123), "\xF0\x9F\x98\x80");
}
}  // namespace
