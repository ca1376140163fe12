// Single characters of code page 932 from the project's own table, for the builds whose C
// library has no converter for it that can be relied on (Linux, where it came from, and
// WebAssembly, where there is none).
#include "platform/codepage.h"

#include <algorithm>
#include <vector>

namespace {
#include "platform/cp932_table.inc"

constexpr unsigned kLeadBytes = 0x9F - 0x81 + 1 + 0xFC - 0xE0 + 1;
static_assert(sizeof kCp932Double / sizeof kCp932Double[0] == kLeadBytes);

unsigned leadIndex(uint8_t lead) { return lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + (0x9F - 0x81 + 1); }

struct Encoding {
  uint16_t codePoint;
  uint16_t code;   // a single byte, or lead << 8 | trail
};

// The duplicates under lead bytes 0xED and 0xEE come after every other code of a character.
bool before(const Encoding& a, const Encoding& b) {
  auto rank = [](uint16_t code) { return (code >> 8) == 0xED || (code >> 8) == 0xEE; };
  if (a.codePoint != b.codePoint) return a.codePoint < b.codePoint;
  if (rank(a.code) != rank(b.code)) return rank(b.code);
  return a.code < b.code;
}

// Code point to code, sorted by code point: the table read backwards, then the departures.
const std::vector<Encoding>& encodings() {
  static const std::vector<Encoding> table = [] {
    std::vector<Encoding> all;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
      if (uint16_t c = kCp932Single[byte - 0x80]) all.push_back({c, static_cast<uint16_t>(byte)});
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
      if (!IsCp932LeadByte(static_cast<uint8_t>(lead))) continue;
      for (unsigned trail = kCp932FirstTrail; trail <= kCp932LastTrail; ++trail)
        if (uint16_t c = kCp932Double[leadIndex(static_cast<uint8_t>(lead))][trail - kCp932FirstTrail])
          all.push_back({c, static_cast<uint16_t>(lead << 8 | trail)});
    }
    std::sort(all.begin(), all.end(), before);
    all.erase(std::unique(all.begin(), all.end(),
                          [](const Encoding& a, const Encoding& b) { return a.codePoint == b.codePoint; }),
              all.end());
    for (size_t i = 0; i < kCp932DepartureCount; ++i) {
      Encoding d{kCp932Departures[i][0], kCp932Departures[i][1]};
      auto at = std::lower_bound(all.begin(), all.end(), d.codePoint,
                                 [](const Encoding& e, uint16_t c) { return e.codePoint < c; });
      bool found = at != all.end() && at->codePoint == d.codePoint;
      if (found && d.code) at->code = d.code;
      else if (found) all.erase(at);
      else if (d.code) all.insert(at, d);
    }
    return all;
  }();
  return table;
}
}  // namespace

bool CodePointToCp932Char(uint32_t codePoint, uint8_t cp932[2], size_t* bytes) {
  if (codePoint > 0xFFFF) return false;
  const std::vector<Encoding>& table = encodings();
  auto at = std::lower_bound(table.begin(), table.end(), codePoint,
                             [](const Encoding& e, uint32_t c) { return e.codePoint < c; });
  if (at == table.end() || at->codePoint != codePoint) return false;
  if (at->code <= 0xFF) {
    cp932[0] = static_cast<uint8_t>(at->code);
    cp932[1] = 0;
    *bytes = 1;
  } else {
    cp932[0] = static_cast<uint8_t>(at->code >> 8);
    cp932[1] = static_cast<uint8_t>(at->code);
    *bytes = 2;
  }
  return true;
}

bool Cp932CharToCodePoint(const uint8_t* bytes, size_t length, uint32_t* codePoint) {
  uint16_t c = 0;
  if (length == 1 && bytes[0] >= 0x80) {
    c = kCp932Single[bytes[0] - 0x80];
  } else if (length == 2 && IsCp932LeadByte(bytes[0]) && bytes[1] >= kCp932FirstTrail && bytes[1] <= kCp932LastTrail) {
    c = kCp932Double[leadIndex(bytes[0])][bytes[1] - kCp932FirstTrail];
  }
  if (!c) return false;
  *codePoint = c;
  return true;
}
