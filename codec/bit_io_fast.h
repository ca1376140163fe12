// A bit reader and writer for inner loops: 64 bits in a register, refilled and flushed a word
// at a time. Both are fetched from the context's bit position at the start of a row step and
// stored back at its end, where the position agrees with what BitReader and BitWriter would
// have reached. Reading past the block's end yields 0 bits and sets the overrun flag.
#pragma once
#include "codec/context.h"
#include "codec/file_image.h"

#include <cstdint>
#include <cstring>

inline uint64_t LoadBigEndian64(const uint8_t* p) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
#else
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
#endif
}

inline void StoreBigEndian64(uint8_t* p, uint64_t v) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
#else
  for (int i = 7; i >= 0; --i, v >>= 8) p[i] = uint8_t(v);
#endif
}

// Bits from the mask's bit to the byte's most significant bit (0 for 0x80).
inline unsigned BitsBeforeMask(uint8_t mask) {
  unsigned used = 0;
  for (unsigned m = 0x80; m > mask && used < 7; m >>= 1) ++used;
  return used;
}

// ---- Reader -------------------------------------------------------------------------

// The top `count` bits of `bits` are the next bits of the stream. Below them lie either 0 bits
// or the stream's own following bits, so taking more bytes in may OR the same bits in again.
struct FastBitReader {
  uint64_t bits;
  unsigned count;
  const uint8_t* next;    // the next byte to take into `bits`
  const uint8_t* start;   // the byte of the position when fetched
  const uint8_t* end;
  uint32_t padBits;       // 0 bits taken in from beyond `end`
  bool overrun;
};

// Byte by byte near the end of the block, with 0 bits past it.
inline void refillBitsNearEnd(FastBitReader& r) {
  while (r.count < 56) {
    if (r.next < r.end)
      r.bits |= uint64_t(*r.next++) << (56 - r.count);
    else
      r.padBits += 8;
    r.count += 8;
  }
}

// At least 56 bits are there afterwards.
inline void refillBits(FastBitReader& r) {
  if (r.end - r.next >= 8) {
    r.bits |= LoadBigEndian64(r.next) >> r.count;
    r.next += (63 - r.count) >> 3;
    r.count |= 56;
  } else {
    refillBitsNearEnd(r);
  }
}

// n up to 56.
inline void ensureBits(FastBitReader& r, unsigned n) {
  if (r.count < n) refillBits(r);
}

// n from 1 to 32, at most `count`.
inline uint32_t peekBits(const FastBitReader& r, unsigned n) { return static_cast<uint32_t>(r.bits >> (64 - n)); }

inline void skipBits(FastBitReader& r, unsigned n) {
  r.bits <<= n;
  r.count -= n;
}

inline uint32_t takeBits(FastBitReader& r, unsigned n) {
  uint32_t value = peekBits(r, n);
  skipBits(r, n);
  return value;
}

inline FastBitReader FetchFastBitReader(const CodecContext* ctx) {
  FastBitReader r{0, 0, ctx->bytePos, ctx->bytePos, ctx->dataEnd, 0, ctx->streamOverrun};
  refillBits(r);
  skipBits(r, BitsBeforeMask(ctx->bitMask));
  return r;
}

inline void StoreFastBitReader(CodecContext* ctx, const FastBitReader& r) {
  uint64_t taken = uint64_t(r.next - r.start) * 8 + r.padBits - r.count;
  uint64_t available = uint64_t(r.end - r.start) * 8;
  if (taken > available) {
    // Where the bit-at-a-time reader stops: at the end, having asked for a bit beyond it.
    ctx->bytePos = const_cast<uint8_t*>(r.end);
    ctx->bitMask = 0x80;
    ctx->streamOverrun = true;
    return;
  }
  ctx->bytePos = const_cast<uint8_t*>(r.start + taken / 8);
  ctx->bitMask = static_cast<uint8_t>(0x80u >> (taken % 8));
  ctx->streamOverrun = r.overrun;
}

// ---- Writer -------------------------------------------------------------------------

// The top `count` bits of `bits` are pending, the rest are 0; `pos` is the byte the first
// pending bit belongs to. A flush stores all eight bytes of `bits` at `pos`, so the writer
// relies on the image being 0 from its position on, as a zero-filled image written front to
// back is. At least eight bytes lie between `pos` and `end` after every flush.
struct FastBitWriter {
  uint64_t bits;
  unsigned count;
  uint8_t* pos;
  uint8_t* end;
  bool failed;
  CodecContext* owner;
};

// Grows the file image under the writer; false (and `failed`) when that cannot be done.
inline bool MakeRoomForFastBitWriter(FastBitWriter& w) {
  CodecContext* ctx = w.owner;
  if (w.failed) return false;
  size_t used = static_cast<size_t>(w.pos - ctx->data);
  bool grown = GrowFileImage(ctx, used + 8);
  w.pos = ctx->data + used;
  w.end = ctx->dataEnd;
  if (!grown) w.failed = true;
  return grown;
}

// Whole pending bytes go out; fewer than 8 bits stay pending. A writer that failed drops them.
inline void flushBits(FastBitWriter& w) {
  unsigned bytes = w.count >> 3;
  if (w.end - w.pos >= 8 || MakeRoomForFastBitWriter(w)) {
    StoreBigEndian64(w.pos, w.bits);
    w.pos += bytes;
  }
  w.bits <<= 8 * bytes;
  w.count &= 7;
}

// Room for one field of up to 32 bits.
inline void makeRoom(FastBitWriter& w) {
  if (w.count >= 32) flushBits(w);
}

// n from 1 to 32, value below 2^n, after makeRoom.
inline void putBits(FastBitWriter& w, unsigned n, uint32_t value) {
  w.bits |= uint64_t(value) << (64 - w.count - n);
  w.count += n;
}

inline FastBitWriter FetchFastBitWriter(CodecContext* ctx) {
  unsigned used = BitsBeforeMask(ctx->bitMask);
  // The bits of the current byte written before this step.
  uint64_t head = used ? uint64_t(*ctx->bytePos >> (8 - used)) << (64 - used) : 0;
  return FastBitWriter{head, used, ctx->bytePos, ctx->dataEnd, ctx->imageFailed, ctx};
}

inline void StoreFastBitWriter(CodecContext* ctx, FastBitWriter& w) {
  if (w.count) flushBits(w);
  ctx->bytePos = w.pos;
  ctx->bitMask = static_cast<uint8_t>(0x80u >> w.count);
  ctx->imageFailed = w.failed;
}
