// Single characters through the system's code page 932 tables.
#include "platform/codepage.h"

#include <windows.h>

bool CodePointToCp932Char(uint32_t codePoint, uint8_t cp932[2], size_t* bytes) {
  if (codePoint > 0xFFFF) return false;   // nothing outside the basic plane is in the code page
  wchar_t wide = static_cast<wchar_t>(codePoint);
  char out[4];
  BOOL usedDefault = FALSE;
  // WC_NO_BEST_FIT_CHARS keeps the system from putting in a lookalike; a character without an
  // exact match then sets usedDefault and is refused below.
  int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &wide, 1, out, sizeof out, nullptr, &usedDefault);
  if (n < 1 || n > 2 || usedDefault) return false;
  cp932[0] = static_cast<uint8_t>(out[0]);
  // A one-byte result clears the second byte: 'A' gives 0x41, 0x00 and a count of 1.
  cp932[1] = n == 2 ? static_cast<uint8_t>(out[1]) : 0;
  *bytes = static_cast<size_t>(n);
  return true;
}

bool Cp932CharToCodePoint(const uint8_t* bytes, size_t length, uint32_t* codePoint) {
  wchar_t wide[2];
  int got = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                                static_cast<int>(length), wide, 2);
  // Two characters in the input give 2 and are refused, like malformed bytes, which give 0.
  if (got != 1) return false;
  *codePoint = wide[0];
  return true;
}
