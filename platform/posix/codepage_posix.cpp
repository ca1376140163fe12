// Single characters through the C library's converter.
#include "platform/codepage.h"

#include <iconv.h>

namespace {
// `outBytes` is the room in `out` on entry and the bytes written on return. A fresh converter is
// opened for each call, so no shift state carries over between characters.
bool convert(const char* to, const char* from, const char* in, size_t inBytes, char* out, size_t* outBytes) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* src = const_cast<char*>(in);
  char* dst = out;
  size_t left = inBytes;
  size_t room = *outBytes;
  // Input left over counts as a failure too, so success means that everything was converted.
  bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1) && left == 0;
  iconv_close(cd);
  *outBytes -= room;
  return ok;
}
}

bool CodePointToCp932(uint32_t codePoint, uint8_t cp932[2], size_t* bytes) {
  if (codePoint < 0x80) {
    cp932[0] = static_cast<uint8_t>(codePoint);
    *bytes = 1;
    return true;
  }
  char32_t in = static_cast<char32_t>(codePoint);
  char out[4];
  size_t outBytes = sizeof out;
  // Naming the byte order in UTF-32LE keeps a byte order mark out of the conversion.
  if (!convert("CP932", "UTF-32LE", reinterpret_cast<const char*>(&in), 4, out, &outBytes)) return false;
  if (outBytes < 1 || outBytes > 2) return false;
  cp932[0] = static_cast<uint8_t>(out[0]);
  cp932[1] = outBytes == 2 ? static_cast<uint8_t>(out[1]) : 0;
  *bytes = outBytes;
  return true;
}

bool Cp932ToCodePoint(const uint8_t* bytes, size_t available, uint32_t* codePoint, size_t* used) {
  if (available == 0) return false;
  uint8_t lead = bytes[0];
  if (lead < 0x80) {
    *codePoint = lead;
    *used = 1;
    return true;
  }
  // Bytes 0x81 to 0x9F and 0xE0 to 0xFC start a pair: 82 A0 is one character, while B1 stands
  // alone. A lead byte at the very end of the input therefore fails below.
  bool doubleByte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
  size_t n = doubleByte ? 2 : 1;
  if (available < n) return false;
  char32_t out[2];
  size_t outBytes = sizeof out;
  // Exactly 4 bytes means exactly one code point; a result of any other length is refused.
  if (!convert("UTF-32LE", "CP932", reinterpret_cast<const char*>(bytes), n, reinterpret_cast<char*>(out), &outBytes) ||
      outBytes != 4)
    return false;
  *codePoint = static_cast<uint32_t>(out[0]);
  *used = n;
  return true;
}
