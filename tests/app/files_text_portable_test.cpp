/*
 * Checks the text functions of app/text.h directly, without a window or a file on disk. Wide text
 * goes to code page 932 and back for header fields, to UTF-8 and back for file names, and the rest
 * covers extensions, numbers typed in fields, result texts and line ends. Emoji and LoneSurrogate
 * supply the awkward strings for both sizes of wchar_t. The tests share no state and can run in
 * any order.
 */
#include "app/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// U+1F600 as the platform's wide string holds it.
std::wstring Emoji() {
  // A two-byte wchar_t needs a surrogate pair: 0x1F600 - 0x10000 is 0xF600, whose upper ten bits
  // 0x3D give 0xD83D and lower ten 0x200 give 0xDE00.
  if constexpr (sizeof(wchar_t) == 2) return std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)};
  return std::wstring{wchar_t(0x1F600)};
}

std::wstring LoneSurrogate() { return std::wstring{L'a', wchar_t(0xD800), L'b'}; }

TEST(HeaderText, Cp932IsShownAsTheCharactersItCodes) {
  EXPECT_EQ(Cp932ToWide("A\x82\xA0\xB1\x8A\xBF"), L"A\u3042\uFF71\u6F22");
  // A lead byte without its second byte is no character.
  EXPECT_EQ(Cp932ToWide("ab\x82", 3), L"ab\uFFFD");
  EXPECT_EQ(Cp932ToWide(nullptr), L"");
}

TEST(HeaderText, TypedTextIsCutAtACharacterBoundary) {
  struct Case {
    std::wstring text;
    size_t limit;
    std::string bytes;
  } cases[] = {
      {L"\u3042\u3042\u3042\u3042", 7, "\x82\xA0\x82\xA0\x82\xA0"},
      {L"\u3042\u3042\u3042\u3042", 8, "\x82\xA0\x82\xA0\x82\xA0\x82\xA0"},
      {L"a\u3042", 2, "a"},
      {L"\uFF71\uFF71\uFF71", 2, "\xB1\xB1"},
      {L"abc", 0, ""},
      {L"", 18, ""},
  };
  for (const Case& c : cases) {
    // Old content has to be replaced even when the result is empty. The limit counts bytes: seven
    // hold three two-byte characters, and the cut still returns true.
    std::string out = "stale";
    uint32_t bad = 0;
    ASSERT_TRUE(WideToCp932(c.text, c.limit, &out, &bad));
    EXPECT_EQ(out, c.bytes) << "limit " << c.limit;
  }
}

TEST(HeaderText, ACharacterTheCodePageLacksIsRefusedAndNamed) {
  struct Case {
    std::wstring text;
    size_t limit;
    uint32_t bad;
  } cases[] = {
      {L"a\u2603b", 18, 0x2603},
      {L"x" + Emoji(), 18, 0x1F600},
      // Past the cut it still counts: what is refused must not depend on the field's length.
      {L"aaaa\u2603", 2, 0x2603},
      {LoneSurrogate(), 18, 0xD800},
  };
  for (const Case& c : cases) {
    std::string out;
    uint32_t bad = 0;
    EXPECT_FALSE(WideToCp932(c.text, c.limit, &out, &bad));
    // The whole code point is reported, 0x1F600 and not one of its surrogates, and no partial text
    // is left in `out`.
    EXPECT_EQ(bad, c.bad);
    EXPECT_TRUE(out.empty());
  }
  std::wstring named = DescribeCharacter(0x2603);
  EXPECT_NE(named.find(L"\u2603"), std::wstring::npos);
  EXPECT_NE(named.find(L"U+2603"), std::wstring::npos);
  EXPECT_EQ(DescribeCharacter(0xD800).find(wchar_t(0xD800)), std::wstring::npos);
}

TEST(HeaderText, DefaultsAreCutToTheFieldsByteLimit) {
  std::wstring user25 = L"abcdefghijklmnopqrstuvwxy";
  EXPECT_EQ(CutToCp932Bytes(user25, 18), L"abcdefghijklmnopqr");
  // Seventeen ASCII bytes leave no room for a two-byte character.
  EXPECT_EQ(CutToCp932Bytes(L"abcdefghijklmnopq\u3042", 18), L"abcdefghijklmnopq");
  EXPECT_EQ(CutToCp932Bytes(L"\u3042\u3042", 18), L"\u3042\u3042");
  // A character the code page lacks is kept here, not refused. It counts as two bytes, so with the
  // a the three are used up and b is cut.
  EXPECT_EQ(CutToCp932Bytes(L"a" + Emoji() + L"b", 3), L"a" + Emoji());
}

TEST(FileNames, TravelAsUtf8WithoutLoss) {
  std::wstring longName = L"C:\\\u5199\u771F\\" + std::wstring(300, L'n') + Emoji() + L".Z5";
  std::string utf8;
  ASSERT_TRUE(WideToUtf8(longName, &utf8));
  // Three ASCII bytes, two characters of three bytes each and the backslash make ten.
  EXPECT_EQ(utf8.substr(0, 10), "C:\\\xE5\x86\x99\xE7\x9C\x9F\\");
  EXPECT_NE(utf8.find("\xF0\x9F\x98\x80"), std::string::npos);
  EXPECT_EQ(Utf8ToWide(utf8.c_str()), longName);

  EXPECT_FALSE(WideToUtf8(LoneSurrogate(), &utf8));
  EXPECT_TRUE(utf8.empty());
  // The literal is split because \xFFb would be read as one hex escape.
  EXPECT_EQ(Utf8ToWide("a\xFF" "b"), L"a\uFFFDb");
}

TEST(FileNames, TheSavedNameHasItsExtensionReplaced) {
  // Only a dot in the last part of the path starts an extension, so dir.old is left alone, and of
  // a.tar.gz just .gz is replaced.
  struct Case {
    const wchar_t* path;
    const wchar_t* saved;
  } cases[] = {
      {L"D:\\OUT\\NAME.BMP", L"D:\\OUT\\NAME.Z5"},
      {L"C:\\dir.old\\name", L"C:\\dir.old\\name.Z5"},
      {L"/tmp/x/pic.z5", L"/tmp/x/pic.Z5"},
      {L"a.tar.gz", L"a.tar.Z5"},
      {L"C:name", L"C:name.Z5"},
  };
  for (const Case& c : cases) EXPECT_EQ(SavedFileNameOf(c.path), c.saved) << c.path;
}

TEST(FieldNumbers, ReadAsTheDialogsRead) {
  // Trailing letters make the whole text 0, and values beyond 64 bits stop at the limits.
  // 4294967297 would turn into 1 if it were cut to 32 bits.
  struct Case {
    const wchar_t* text;
    int64_t value;
  } cases[] = {
      {L"12", 12},        {L" -3 ", -3},     {L"+7", 7},  {L"abc", 0},
      {L"", 0},           {L"12abc", 0},     {L"-", 0},   {L"70000", 70000},
      {L"4294967297", 4294967297LL},         {L"99999999999999999999", INT64_MAX},
      {L"-99999999999999999999", INT64_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFieldNumber(c.text), c.value) << c.text;
}

TEST(ResultTexts, ACodeBeyondTheTablesGetsATextOfItsOwn) {
  EXPECT_EQ(ResultText("\xE4\xB8\xAD\xE6\x96\xAD\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82", 3),
            L"\u4E2D\u65AD\u3057\u307E\u3057\u305F\u3002");
  EXPECT_EQ(ResultText("", 9), L"\u4E88\u671F\u3057\u306A\u3044\u7D50\u679C\u3067\u3059 (\u30B3\u30FC\u30C9 9)\u3002");
  EXPECT_NE(ResultText(nullptr, -2).find(L" -2)"), std::wstring::npos);
}

TEST(Comments, LineEndsBecomeCrLfForTheEditField) {
  // A lone LF and a lone CR each become CR LF; a pair already there is not doubled.
  EXPECT_EQ(WithCrLf(L"a\nb\r\nc\rd\n"), L"a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(WithCrLf(L"plain"), L"plain");
}
}
