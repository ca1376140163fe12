// The Z5SS arithmetic coder as plainly as it can be written: one bit at a time through
// the BitReader and BitWriter, carries resolved bit by bit. Tests run the row kernels over
// it beside the library's coder and require the same bytes, decisions and positions.
#pragma once
#include "codec/bit_io.h"
#include "codec/blocks/arith_coder.h"
#include "codec/context.h"

#include <cstdint>

namespace reference {

// The split table is the library's, built by buildSplitTable.
inline uint32_t split(const uint16_t* splitTable, int32_t range, int context) {
  return splitFor(splitTable, range, context);
}

// A working copy of the coder's state. fetchCoderState does not touch tally, so the caller must
// set it, to null if nothing is to be counted, before the first decodeBit.
struct Decoder {
  BitReader reader;
  const uint16_t* splitTable;
  int32_t range;
  uint16_t codeValue;
  // When set, every decoded decision is counted: zeros at [2 * context], ones at [2 * context + 1].
  uint32_t* tally;
};

inline void fetchCoderState(CodecContext* ctx, Decoder& d) {
  d.reader = FetchBitReader(ctx);
  d.splitTable = ctx->ss.splitTable;
  d.range = ctx->ss.range;
  d.codeValue = ctx->ss.codeValue;
}

// Until this runs, the context still holds the old position and range, so the next fetch would
// read the same bits again.
inline void storeCoderState(CodecContext* ctx, const Decoder& d) {
  StoreBitReader(ctx, d.reader);
  ctx->ss.range = d.range;
  ctx->ss.codeValue = d.codeValue;
}

// Values below the split mean 0, the rest 1, and codeValue stays below range throughout. With
// range 40000, split 30000 and codeValue 35000 the bit is 1, leaving codeValue 5000 and range
// 10000; each doubling then brings in one new bit.
inline unsigned decodeBit(Decoder& d, int context) {
  uint32_t s = split(d.splitTable, d.range, context);
  unsigned bit;
  if (d.codeValue < s) {
    d.range = int32_t(s);
    bit = 0;
  } else {
    d.codeValue = uint16_t(d.codeValue - s);
    d.range -= int32_t(s);
    bit = 1;
  }
  while (d.range < kHalfRange) {
    d.codeValue = uint16_t((d.codeValue << 1) | readBit(d.reader));
    d.range <<= 1;
  }
  if (d.tally) ++d.tally[2 * context + int(bit)];
  return bit;
}

inline unsigned decodeUnary(Decoder& d, int base, unsigned limit) {
  unsigned zeros = 0;
  while (zeros < limit && !decodeBit(d, base + int(zeros))) ++zeros;
  return zeros;
}

// The count k of zeros before the first one selects a group starting at 2^k - 1, and k suffix bits
// follow, lowest first. 5 is 0, 0, 1 and then 0, 1: 3 + 2. Eight zeros mean 255 and have no
// suffix.
inline unsigned decodeNumber(Decoder& d, int base) {
  unsigned k = 0;
  while (k < 8 && !decodeBit(d, base + int(k))) ++k;
  if (k == 8) return 255;
  unsigned suffix = 0;
  for (unsigned j = 0; j < k; ++j) suffix |= decodeBit(d, base + 8 + int(j)) << j;
  return (1u << k) - 1 + suffix;
}

struct Encoder {
  BitWriter writer;
  const uint16_t* splitTable;
  uint32_t* zeroCounts;
  uint32_t* oneCounts;
  int32_t range;
  uint32_t low;
  int32_t pendingOnes;
  uint32_t pendingZero;
  uint8_t passMode;
  uint32_t* tally;   // as Decoder::tally, for the coding pass
};

inline void fetchCoderState(CodecContext* ctx, Encoder& e) {
  e.writer = FetchBitWriter(ctx);
  if (e.writer.pos >= e.writer.end) ExtendBitWriter(e.writer);
  e.splitTable = ctx->ss.splitTable;
  e.zeroCounts = ctx->ss.zeroCounts;
  e.oneCounts = ctx->ss.oneCounts;
  e.range = ctx->ss.range;
  e.low = ctx->ss.low;
  e.pendingOnes = ctx->ss.pendingOnes;
  e.pendingZero = ctx->ss.pendingZero;
  e.passMode = ctx->passMode;
}

inline void storeCoderState(CodecContext* ctx, const Encoder& e) {
  StoreBitWriter(ctx, e.writer);
  ctx->ss.range = e.range;
  ctx->ss.low = e.low;
  ctx->ss.pendingOnes = e.pendingOnes;
  ctx->ss.pendingZero = e.pendingZero;
}

// A later carry would stop at this new zero, so the older zero and the ones behind it are final
// and can be written. The new zero is held back in their place.
inline void emitZero(Encoder& e) {
  if (e.pendingZero) writeBit(e.writer, 0);
  for (; e.pendingOnes > 0; --e.pendingOnes) writeBit(e.writer, 1);
  e.pendingOnes = 0;
  e.pendingZero = 1;
}

// A carry turns the held 0 1 1 1 into 1 0 0 0. The last of these zeros could still take another
// carry, so it stays pending: 1, 0, 0 are written. Without pending ones the held zero itself
// becomes the 1 and nothing remains.
inline void resolveCarry(Encoder& e) {
  writeBit(e.writer, 1);
  if (e.pendingOnes > 0) {
    for (int32_t i = 1; i < e.pendingOnes; ++i) writeBit(e.writer, 0);
    e.pendingZero = 1;
  } else {
    e.pendingZero = 0;
  }
  e.pendingOnes = 0;
}

inline void shiftOut(Encoder& e) {
  if (e.low & 0x8000u)
    ++e.pendingOnes;
  else
    emitZero(e);
  e.low = (e.low << 1) & 0xFFFFu;
}

inline void encodeBit(Encoder& e, unsigned bit, int context) {
  // The counting pass leaves range, low and the writer alone, so the same row code can run in both
  // passes.
  if (e.passMode == kCountingPass) {
    ++(bit ? e.oneCounts : e.zeroCounts)[context];
    return;
  }
  if (e.tally) ++e.tally[2 * context + (bit ? 1 : 0)];
  uint32_t s = split(e.splitTable, e.range, context);
  if (!bit) {
    e.range = int32_t(s);
  } else {
    e.low += s;
    // The 17th bit is the carry: 0xF000 + 0x2000 gives 0x11000. It must reach the pending bits
    // before shiftOut adds new ones.
    if (e.low > 0xFFFFu) {
      resolveCarry(e);
      e.low &= 0xFFFFu;
    }
    e.range -= int32_t(s);
  }
  while (e.range < kHalfRange) {
    shiftOut(e);
    e.range <<= 1;
  }
}

inline void encodeUnary(Encoder& e, unsigned count, int base, unsigned limit) {
  for (unsigned i = 0; i < count; ++i) encodeBit(e, 0, base + int(i));
  if (count < limit) encodeBit(e, 1, base + int(count));
}

// The loop finds the largest k with 2^k - 1 <= value, the group decodeNumber expects. 255 is
// handled first because it would give k = 8, which has no closing one.
inline void encodeNumber(Encoder& e, uint8_t value, int base) {
  if (value == 255) {
    for (int i = 0; i < 8; ++i) encodeBit(e, 0, base + i);
    return;
  }
  unsigned k = 0;
  while ((2u << k) - 1 <= value) ++k;
  for (unsigned i = 0; i < k; ++i) encodeBit(e, 0, base + int(i));
  encodeBit(e, 1, base + int(k));
  unsigned suffix = value - ((1u << k) - 1);
  for (unsigned j = 0; j < k; ++j) encodeBit(e, (suffix >> j) & 1u, base + 8 + int(j));
}

// Sixteen shifts empty low, and the last emitZero pushes out the bits still held; the zero it
// leaves pending is not part of the data.
inline void flushEncoder(Encoder& e) {
  for (int i = 0; i < 16; ++i) shiftOut(e);
  emitZero(e);
}

}  // namespace reference
