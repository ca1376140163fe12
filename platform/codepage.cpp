// The UTF-8 side of the conversions and the framing of code page 932; the platform files
// convert single characters.
#include "platform/codepage.h"

// The high bits of the lead byte give the number of continuation bytes, and each of those adds six
// bits: E3 81 82 starts with 3, becomes 0xC1 and ends as 0x3042. On failure `codePoint` is left
// untouched, which Utf8ToCp932 relies on.
bool DecodeUtf8(const unsigned char* p, size_t available, uint32_t* codePoint, size_t* used) {
  *used = 1;
  // Read before `available` is looked at, so the caller must have at least one byte.
  unsigned char lead = p[0];
  if (lead < 0x80) {
    *codePoint = lead;
    return true;
  }
  size_t extra;
  uint32_t value;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return false;
  }
  if (available < extra + 1) return false;
  for (size_t i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return false;
    value = (value << 6) | (p[i] & 0x3F);
  }
  static const uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, values past the Unicode range and surrogates: C0 80 would decode to 0,
  // below the 0x80 that two bytes must reach.
  if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *codePoint = value;
  *used = extra + 1;
  return true;
}

size_t EncodeUtf8(uint32_t c, unsigned char out[4]) {
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  // U+3042 gives E3 81 82: the top four bits, then two groups of six.
  if (c < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

size_t Utf8ToCp932(const char* text, size_t length, char* out, size_t capacity, char replacement,
                   uint32_t* badCodePoint) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t written = 0;
  for (size_t at = 0; at < length;) {
    // Stays U+FFFD when decoding fails, so a malformed byte is reported as that; a character that
    // decodes but has no code is reported as itself, or replaced whole, since `used` then holds
    // its full length.
    uint32_t codePoint = 0xFFFD;
    size_t used;
    uint8_t encoded[2];
    size_t bytes = 0;
    bool ok = DecodeUtf8(p + at, length - at, &codePoint, &used) && CodePointToCp932(codePoint, encoded, &bytes);
    if (!ok) {
      if (!replacement) {
        if (badCodePoint) *badCodePoint = codePoint;
        return kConversionFailed;
      }
      encoded[0] = static_cast<uint8_t>(replacement);
      bytes = 1;
    }
    // Stopping before anything is copied keeps a two-byte character from being split when one byte
    // of room is left.
    if (written + bytes > capacity) break;
    for (size_t i = 0; i < bytes; ++i) out[written++] = static_cast<char>(encoded[i]);
    at += used;
  }
  return written;
}

size_t Cp932ToUtf8(const char* bytes, size_t length, char* out, size_t capacity) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  size_t written = 0;
  for (size_t at = 0; at < length;) {
    uint32_t codePoint;
    size_t used = 1;
    // A failure moves on by one byte only, so the byte after a bad lead byte gets its own try.
    if (!Cp932ToCodePoint(p + at, length - at, &codePoint, &used)) {
      codePoint = 0xFFFD;
      used = 1;
    }
    unsigned char encoded[4];
    size_t n = EncodeUtf8(codePoint, encoded);
    if (written + n > capacity) break;
    for (size_t i = 0; i < n; ++i) out[written++] = static_cast<char>(encoded[i]);
    at += used;
  }
  return written;
}

bool IsCp932LeadByte(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

bool CodePointToCp932(uint32_t codePoint, uint8_t cp932[2], size_t* bytes) {
  if (codePoint < 0x80) {
    cp932[0] = static_cast<uint8_t>(codePoint);
    cp932[1] = 0;
    *bytes = 1;
    return true;
  }
  return CodePointToCp932Char(codePoint, cp932, bytes);
}

bool Cp932ToCodePoint(const uint8_t* bytes, size_t available, uint32_t* codePoint, size_t* used) {
  if (available == 0) return false;
  uint8_t lead = bytes[0];
  if (lead < 0x80) {
    *codePoint = lead;
    *used = 1;
    return true;
  }
  size_t n = IsCp932LeadByte(lead) ? 2 : 1;
  // A lead byte at the very end of the input fails here instead of reading past it.
  if (available < n || !Cp932CharToCodePoint(bytes, n, codePoint)) return false;
  *used = n;
  return true;
}
