/*
 * Converts text between code page 932, UTF-8 and wide strings, and shapes a few texts for fields
 * and messages. Conversions go one code point at a time: the decoders write through
 * appendCharacter and the encoders read through characterAt, so surrogate pairs are joined and
 * split in those two helpers. A malformed byte turns into U+FFFD when decoding, while a lone
 * surrogate makes the encoders fail with an empty result. The functions share no state and need no
 * order of calls.
 */
#include "app/text.h"

#include "codec/zag5.h"
#include "platform/codepage.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr uint32_t kReplacement = 0xFFFD;
// Lies above 0x10FFFF, so characterAt can return it without hiding a real character.
constexpr uint32_t kNotACharacter = 0xFFFFFFFF;

bool isHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The character at `at` and its length in wchar_t units (UTF-16 on Windows, UTF-32 elsewhere);
// a lone surrogate reads as kNotACharacter with length 1.
uint32_t characterAt(const std::wstring& text, size_t at, size_t* units) {
  *units = 1;
  uint32_t c = static_cast<uint32_t>(text[at]);
  if constexpr (sizeof(wchar_t) == 2) {
    if (isHighSurrogate(c) && at + 1 < text.size()) {
      uint32_t low = static_cast<uint16_t>(text[at + 1]);
      if (isLowSurrogate(low)) {
        *units = 2;
        // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      }
    }
  }
  if (isHighSurrogate(c) || isLowSurrogate(c) || c > 0x10FFFF) return kNotACharacter;
  return c;
}

void appendCharacter(std::wstring* text, uint32_t c) {
  // The reverse of characterAt: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D and lower
  // ten bits 0x200 give D83D DE00.
  if (sizeof(wchar_t) == 2 && c >= 0x10000) {
    c -= 0x10000;
    text->push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    text->push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
  } else {
    text->push_back(static_cast<wchar_t>(c));
  }
}

void appendUtf8(std::string* out, uint32_t c) {
  unsigned char bytes[4];
  out->append(reinterpret_cast<const char*>(bytes), EncodeUtf8(c, bytes));
}

// One UTF-8 sequence; a malformed one reads as U+FFFD and uses one byte.
uint32_t utf8At(const unsigned char* p, size_t available, size_t* used) {
  uint32_t value;
  return DecodeUtf8(p, available, &value, used) ? value : kReplacement;
}

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
}

std::wstring Cp932ToWide(const char* bytes, size_t length) {
  std::wstring text;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  for (size_t at = 0; at < length;) {
    uint32_t c;
    size_t used = 1;
    // After a failure `used` is set to 1 again, so the loop always moves on and the next byte is
    // tried as a fresh start.
    if (!Cp932ToCodePoint(p + at, length - at, &c, &used)) {
      c = kReplacement;
      used = 1;
    }
    appendCharacter(&text, c);
    at += used;
  }
  return text;
}

std::wstring Cp932ToWide(const char* text) { return text ? Cp932ToWide(text, std::strlen(text)) : std::wstring(); }

bool WideToCp932(const std::wstring& text, size_t limit, std::string* out, uint32_t* badCodePoint) {
  out->clear();
  bool full = false;
  for (size_t at = 0; at < text.size();) {
    size_t units;
    uint32_t c = characterAt(text, at, &units);
    uint8_t encoded[2];
    size_t bytes = 0;
    // Every character is checked, also those past the cut, so a refusal never depends on length.
    if (c == kNotACharacter || !CodePointToCp932(c, encoded, &bytes)) {
      // For a lone surrogate `c` holds only the marker, so the unit itself is read again for the
      // message.
      if (badCodePoint) *badCodePoint = c == kNotACharacter ? static_cast<uint16_t>(text[at]) : c;
      out->clear();
      return false;
    }
    // Once one character does not fit, `full` keeps out all later ones, even narrower ones. With a
    // limit of 3, two double-byte characters and a single-byte one give 2 bytes: the second would
    // reach 4, and the third is dropped although it would fit.
    if (!full && out->size() + bytes <= limit)
      out->append(reinterpret_cast<const char*>(encoded), bytes);
    else
      full = true;
    at += units;
  }
  return true;
}

std::wstring CutToCp932Bytes(const std::wstring& text, size_t limit) {
  size_t total = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t units;
    uint32_t c = characterAt(text, at, &units);
    uint8_t encoded[2];
    size_t bytes = 2;
    // `bytes` is set again after a failure, so the count does not rest on what the failed call
    // left there.
    if (c != kNotACharacter && !CodePointToCp932(c, encoded, &bytes)) bytes = 2;
    if (total + bytes > limit) break;
    total += bytes;
    at += units;
  }
  // `at` moves by whole characters, so the cut never splits a surrogate pair.
  return text.substr(0, at);
}

bool WideToUtf8(const std::wstring& text, std::string* out) {
  out->clear();
  for (size_t at = 0; at < text.size();) {
    size_t units;
    uint32_t c = characterAt(text, at, &units);
    if (c == kNotACharacter) {
      out->clear();
      return false;
    }
    appendUtf8(out, c);
    at += units;
  }
  return true;
}

std::wstring Utf8ToWide(const char* text) {
  std::wstring wide;
  if (!text) return wide;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t length = std::strlen(text);
  for (size_t at = 0; at < length;) {
    size_t used;
    appendCharacter(&wide, utf8At(p + at, length - at, &used));
    at += used;
  }
  return wide;
}

std::wstring DescribeCharacter(uint32_t codePoint) {
  std::wstring text;
  // Control characters, surrogates and values past 0x10FFFF show the code alone.
  bool printable = codePoint >= 0x20 && codePoint != 0x7F && codePoint <= 0x10FFFF &&
                   !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
  if (printable) {
    text += L"\u300C";
    appendCharacter(&text, codePoint);
    text += L"\u300D ";
  }
  char code[16];
  // The longest result, "(U+FFFFFFFF)", takes 13 bytes with its terminator.
  std::snprintf(code, sizeof code, "(U+%04X)", static_cast<unsigned>(codePoint));
  for (const char* p = code; *p; ++p) text.push_back(static_cast<wchar_t>(*p));
  return text;
}

std::wstring WithCrLf(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      out += L"\r\n";
      // Skipping the LF of a CR LF pair keeps it one line end: CR LF LF becomes CR LF CR LF, not
      // three ends.
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else if (text[i] == L'\n') {
      out += L"\r\n";
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::wstring SavedFileNameOf(const std::wstring& path) {
  std::string utf8;
  if (!WideToUtf8(path, &utf8)) return std::wstring();
  // Room for the whole path, the three bytes of ".Z5" and the terminator.
  std::string saved(utf8.size() + 4, '\0');
  SavedFileName(utf8.c_str(), saved.data(), saved.size());
  return Utf8ToWide(saved.c_str());
}

int64_t ParseFieldNumber(const std::wstring& text) {
  size_t at = 0;
  while (at < text.size() && isBlank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'-' || text[at] == L'+')) negative = text[at++] == L'-';
  size_t digitsStart = at;
  uint64_t value = 0;
  bool saturated = false;
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
    uint64_t digit = static_cast<uint64_t>(text[at] - L'0');
    // Tested before multiplying, since the product could wrap. After saturating, the loop still
    // reads on, so that trailing text can make the whole input 0.
    if (value > (UINT64_MAX - digit) / 10) saturated = true;
    else value = value * 10 + digit;
  }
  if (at == digitsStart) return 0;
  while (at < text.size() && isBlank(text[at])) ++at;
  if (at != text.size()) return 0;
  // A minus sign with 9223372036854775808 also lands here, and INT64_MIN is its exact value. This
  // keeps the negation below within range.
  if (saturated || value > uint64_t(INT64_MAX)) return negative ? INT64_MIN : INT64_MAX;
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

std::wstring ResultText(const char* tableText, int code) {
  std::wstring text = Utf8ToWide(tableText);
  // Null and empty table texts both arrive here as an empty string and fall through to the
  // numbered message.
  if (!text.empty()) return text;
  char number[16];
  std::snprintf(number, sizeof number, "%d", code);
  text = L"\u4E88\u671F\u3057\u306A\u3044\u7D50\u679C\u3067\u3059 (\u30B3\u30FC\u30C9 ";
  for (const char* p = number; *p; ++p) text.push_back(static_cast<wchar_t>(*p));
  return text + L")\u3002";
}
