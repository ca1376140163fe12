/*
 * Checks, repairs and converts text between UTF-8, Shift-JIS and Latin-1. The walks over UTF-8
 * share one step: decode the sequence at an offset, then advance by the bytes it used. The two
 * conversions that can fail return false and assign their output string only after the whole text
 * has passed.
 */
#include "cli/text_encoding.h"

#include "platform/codepage.h"

#include <cstdio>
#include <vector>

namespace {
// One UTF-8 sequence at `at`; false for a malformed one.
bool nextCodePoint(const std::string& s, size_t at, uint32_t* codePoint, size_t* used) {
  return DecodeUtf8(reinterpret_cast<const unsigned char*>(s.data()) + at, s.size() - at, codePoint, used);
}

void appendUtf8(std::string* out, uint32_t c) {
  unsigned char bytes[4];
  out->append(reinterpret_cast<const char*>(bytes), EncodeUtf8(c, bytes));
}
}

bool IsValidUtf8(const std::string& text, size_t* badOffset) {
  for (size_t at = 0; at < text.size();) {
    uint32_t c;
    size_t used;
    if (!nextCodePoint(text, at, &c, &used)) {
      if (badOffset) *badOffset = at;
      return false;
    }
    at += used;
  }
  return true;
}

std::string SanitizeUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    uint32_t c;
    size_t used;
    if (nextCodePoint(text, at, &c, &used)) {
      out.append(text, at, used);
      at += used;
    } else {
      appendUtf8(&out, 0xFFFD);
      // Only one byte is skipped, so decoding resumes right behind it and a valid character there
      // survives. The bytes 61 FF FE 62 give a, two U+FFFD and b.
      ++at;
    }
  }
  return out;
}

std::string DescribeCodePoint(uint32_t codePoint) {
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(codePoint));
  // Control characters, C1 ones included, are described by number alone, so none lands raw in a
  // message.
  if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) return number;
  std::string text = "'";
  appendUtf8(&text, codePoint);
  return text + "' (" + number + ")";
}

bool EncodeHeaderText(const std::string& utf8, size_t limit, std::string* cp932, std::string* error) {
  size_t bad;
  if (!IsValidUtf8(utf8, &bad)) {
    char detail[64];
    std::snprintf(detail, sizeof detail, "is not valid UTF-8 (byte 0x%02X at offset %zu)",
                  static_cast<unsigned>(static_cast<unsigned char>(utf8[bad])), bad);
    *error = detail;
    return false;
  }
  // Shift-JIS never takes more bytes than UTF-8 for the same text.
  std::vector<char> out(utf8.size() + 1);
  uint32_t badCodePoint = 0;
  size_t written = Utf8ToCp932(utf8.data(), utf8.size(), out.data(), out.size(), 0, &badCodePoint);
  if (written == kConversionFailed) {
    *error = "has the character " + DescribeCodePoint(badCodePoint) + ", which Shift-JIS cannot hold";
    return false;
  }
  // The limit counts Shift-JIS bytes, not characters: ten kanji take 20.
  if (limit != 0 && written > limit) {
    *error = "is " + std::to_string(written) + " bytes in Shift-JIS; the field holds at most " + std::to_string(limit);
    return false;
  }
  cp932->assign(out.data(), written);
  return true;
}

// Trimming before decoding cannot split a character, because 0x20 is never the second byte of a
// Shift-JIS pair.
std::string DecodeHeaderText(const char* bytes, size_t length, bool trimPadding) {
  if (trimPadding)
    while (length > 0 && bytes[length - 1] == ' ') --length;
  // One Shift-JIS byte never becomes more than three UTF-8 bytes.
  std::vector<char> out(length * 3 + 1);
  size_t written = Cp932ToUtf8(bytes, length, out.data(), out.size());
  return std::string(out.data(), written);
}

bool Utf8ToLatin1(const std::string& utf8, std::string* latin1) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    uint32_t c;
    size_t used;
    // Latin-1 bytes equal the first 256 code points, so U+00E9 becomes the byte 0xE9. One
    // character above U+00FF fails the whole text.
    if (!nextCodePoint(utf8, at, &c, &used) || c > 0xFF) return false;
    out.push_back(static_cast<char>(c));
    at += used;
  }
  *latin1 = out;
  return true;
}

std::string Latin1ToUtf8(const std::string& latin1) {
  std::string out;
  // The loop variable is unsigned because a signed 0xE9 would widen to 0xFFFFFFE9.
  for (unsigned char c : latin1) appendUtf8(&out, c);
  return out;
}
