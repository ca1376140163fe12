// The code page 932 table against the C library's converter it was made from, over every one-
// and two-byte code and every code point, and the framing around it in the text conversions.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <string>

namespace {

// One converter per direction, reset before each character as a fresh one would be.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // The converted bytes, or false when the converter refuses or leaves input over.
  bool convert(const void* in, size_t inBytes, std::string* out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* src = static_cast<char*>(const_cast<void*>(in));
    char* dst = buffer;
    size_t left = inBytes, room = sizeof buffer;
    bool done = iconv(cd_, &src, &left, &dst, &room) != static_cast<size_t>(-1) && left == 0;
    out->assign(buffer, sizeof buffer - room);
    return done;
  }

 private:
  iconv_t cd_;
};

TEST(Cp932Table, ReadsEveryCodeAsTheConverter) {
  Iconv reader("UTF-32LE", "CP932");
  ASSERT_TRUE(reader.ok());
  int characters = 0;
  auto check = [&](const uint8_t* code, size_t n) {
    std::string out;
    bool expected = reader.convert(code, n, &out) && out.size() == 4;
    uint32_t want = 0;
    if (expected) std::memcpy(&want, out.data(), 4);
    uint32_t got = 0;
    size_t used = 0;
    bool ok = Cp932ToCodePoint(code, n, &got, &used);
    ASSERT_EQ(ok, expected) << std::hex << int(code[0]) << " " << (n == 2 ? int(code[1]) : -1);
    if (ok) {
      ASSERT_EQ(got, want) << std::hex << int(code[0]) << " " << (n == 2 ? int(code[1]) : -1);
      ASSERT_EQ(used, n);
      ++characters;
    }
  };
  for (unsigned first = 0; first <= 0xFF; ++first) {
    uint8_t code[2] = {static_cast<uint8_t>(first), 0};
    if (!IsCp932LeadByte(code[0])) {
      check(code, 1);
      continue;
    }
    // A lead byte at the end of the text is a cut character.
    uint32_t c;
    size_t used;
    EXPECT_FALSE(Cp932ToCodePoint(code, 1, &c, &used));
    for (unsigned second = 0; second <= 0xFF; ++second) {
      code[1] = static_cast<uint8_t>(second);
      check(code, 2);
    }
  }
  // 128 ASCII, 63 half-width katakana and the double-byte characters with their duplicates.
  EXPECT_GT(characters, 7000);
}

TEST(Cp932Table, WritesEveryCodePointAsTheConverter) {
  Iconv writer("CP932", "UTF-32LE");
  ASSERT_TRUE(writer.ok());
  for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string out;
    bool expected = writer.convert(&c, 4, &out) && out.size() >= 1 && out.size() <= 2;
    uint8_t code[2] = {};
    size_t bytes = 0;
    bool ok = CodePointToCp932(c, code, &bytes);
    ASSERT_EQ(ok, expected) << std::hex << "U+" << c;
    if (!ok) continue;
    ASSERT_EQ(std::string(reinterpret_cast<char*>(code), bytes), out) << std::hex << "U+" << c;
  }
}

TEST(Cp932Table, FramesTextsByLeadBytes) {
  struct Case {
    const char* cp932;
    const char* utf8;
  } cases[] = {
      {"\x83\x65\x83\x58\x83\x67", "テスト"},
      {"A\xB1Z", "AｱZ"},   // half-width katakana is one byte
      {"\x81", "\xEF\xBF\xBD"},  // a lead byte cut off at the end
      {"\x80\xA0", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x88\x3F!", "\xEF\xBF\xBD?!"},  // a bad trail byte: the lead becomes U+FFFD, the trail stays
  };
  for (const Case& c : cases) {
    char out[64];
    size_t n = Cp932ToUtf8(c.cp932, std::strlen(c.cp932), out, sizeof out);
    EXPECT_EQ(std::string(out, n), std::string(c.utf8)) << c.cp932;
  }
}

}  // namespace
