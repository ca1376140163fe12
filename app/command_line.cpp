/*
 * Finds the first token that is not an option in a UTF-16 command line, and packs a token as UTF-8
 * into a caller's fixed buffer. The two steps share no state. Packing goes one character at a time
 * through four scratch bytes, so nothing reaches the buffer before its encoded length is known.
 */
#include "app/command_line.h"

#include <cstdint>

namespace {
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// One UTF-16 character at text[i] as UTF-8; a lone surrogate becomes U+FFFD.
size_t encodeUtf8(const std::u16string& text, size_t& i, char bytes[4]) {
  uint32_t c = text[i++];
  if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
  } else if (c >= 0xD800 && c <= 0xDFFF) {
    c = 0xFFFD;
  }
  if (c < 0x80) {
    bytes[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  bytes[0] = static_cast<char>(0xF0 | (c >> 18));
  bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}
}  // namespace

std::u16string FirstCommandToken(const char16_t* commandLine) {
  if (!commandLine) return {};
  const char16_t* p = commandLine;
  for (;;) {
    while (isBlank(*p)) ++p;
    if (*p == 0) return {};
    const char16_t* start = p;
    while (*p && !isBlank(*p)) ++p;
    if (*start != u'-' && *start != u'/') return std::u16string(start, p);
  }
}

void StoreCommandToken(const std::u16string& token, char* out, size_t capacity) {
  if (capacity == 0) return;
  size_t used = 0;
  for (size_t i = 0; i < token.size();) {
    char bytes[4];
    size_t n = encodeUtf8(token, i, bytes);
    // One byte stays back for the terminator: with capacity 4, "a" leaves two usable bytes, so a
    // three-byte character after it ends the text.
    if (used + n > capacity - 1) break;
    for (size_t k = 0; k < n; ++k) out[used++] = bytes[k];
  }
  out[used] = '\0';
}
