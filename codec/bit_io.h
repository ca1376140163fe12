// The bit reader and bit writer that both block codings use: most significant bit first,
// bounded by the block's bytes (reader) or the file image (writer).
#pragma once
#include <cstdint>

struct CodecContext;

// Reading past `end` yields 0 bits and sets `overrun`, which stays set.
struct BitReader {
  const uint8_t* pos;
  const uint8_t* end;
  uint8_t mask;
  bool overrun;
};

// `pos` is always inside the image; when it reaches `end` the image grows. If growing fails,
// `failed` is set and later bits go to the last byte, which is never used.
struct BitWriter {
  uint8_t* pos;
  uint8_t* end;
  uint8_t mask;
  bool failed;
  CodecContext* owner;
};

BitReader FetchBitReader(const CodecContext* ctx);
void StoreBitReader(CodecContext* ctx, const BitReader& reader);
BitWriter FetchBitWriter(CodecContext* ctx);
void StoreBitWriter(CodecContext* ctx, const BitWriter& writer);
// Grows the file image under a writer whose position has reached its end.
void ExtendBitWriter(BitWriter& writer);

inline unsigned readBit(BitReader& r) {
  if (r.pos >= r.end) {
    r.overrun = true;
    return 0;
  }
  unsigned bit = (*r.pos & r.mask) ? 1u : 0u;
  r.mask >>= 1;
  if (!r.mask) {
    r.mask = 0x80;
    ++r.pos;
  }
  return bit;
}

inline uint32_t readBits(BitReader& r, unsigned n) {
  uint32_t value = 0;
  while (n--) value = (value << 1) | readBit(r);
  return value;
}

inline void writeBit(BitWriter& w, unsigned bit) {
  if (bit)
    *w.pos |= w.mask;
  else
    *w.pos &= static_cast<uint8_t>(~w.mask);
  w.mask >>= 1;
  if (!w.mask) {
    w.mask = 0x80;
    if (++w.pos == w.end) ExtendBitWriter(w);
  }
}

inline void writeBits(BitWriter& w, unsigned n, uint32_t value) {
  while (n--) writeBit(w, (value >> n) & 1u);
}
