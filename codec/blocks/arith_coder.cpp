#include "codec/blocks/arith_coder.h"

#include "codec/context.h"

void buildSplitTable(const uint16_t* zeroProbabilities, uint16_t* splitTable) {
  for (int row = 0; row < kSplitRows; ++row) {
    for (int context = 0; context < kContextCount; ++context) {
      uint32_t split = uint32_t(zeroProbabilities[context]) * uint32_t(128 + row) / 256;
      splitTable[row * kContextCount + context] = uint16_t(split ? split : 1);
    }
  }
}

void loadCoderState(CodecContext* ctx, ArithDecoder& coder) {
  coder.reader = LoadBitReader(ctx);
  coder.zeroProbabilities = ctx->zeroProbabilities;
  coder.splitTable = ctx->splitTable;
  coder.range = ctx->range;
  coder.codeValue = ctx->codeValue;
}

void storeCoderState(CodecContext* ctx, const ArithDecoder& coder) {
  StoreBitReader(ctx, coder.reader);
  ctx->range = coder.range;
  ctx->codeValue = coder.codeValue;
}

void loadCoderState(CodecContext* ctx, ArithEncoder& coder) {
  coder.writer = LoadBitWriter(ctx);
  // The writer's position must lie inside the image before its first bit.
  if (coder.writer.pos >= coder.writer.end) ExtendBitWriter(coder.writer);
  coder.zeroProbabilities = ctx->zeroProbabilities;
  coder.splitTable = ctx->splitTable;
  coder.zeroCounts = ctx->zeroCounts;
  coder.oneCounts = ctx->oneCounts;
  coder.range = ctx->range;
  coder.low = ctx->low;
  coder.pendingOnes = ctx->pendingOnes;
  coder.pendingZero = ctx->pendingZero;
  coder.passMode = ctx->passMode;
  coder.codedTally = nullptr;
}

void storeCoderState(CodecContext* ctx, const ArithEncoder& coder) {
  StoreBitWriter(ctx, coder.writer);
  ctx->range = coder.range;
  ctx->low = coder.low;
  ctx->pendingOnes = coder.pendingOnes;
  ctx->pendingZero = coder.pendingZero;
}

// ---------------------------------------------------------------------------------------
// Decoder

void startDecoder(ArithDecoder& coder) {
  for (int context = 0; context < kContextCount; ++context)
    coder.zeroProbabilities[context] = uint16_t(readBits(coder.reader, 16));
  buildSplitTable(coder.zeroProbabilities, coder.splitTable);
  coder.range = kFullRange;
  coder.codeValue = uint16_t(readBits(coder.reader, 16));
}

unsigned decodeBit(ArithDecoder& coder, int context) {
  uint16_t split = splitFor(coder.splitTable, coder.range, context);
  unsigned bit;
  if (coder.codeValue < split) {
    coder.range = split;
    bit = 0;
  } else {
    coder.codeValue = uint16_t(coder.codeValue - split);
    coder.range -= split;
    bit = 1;
  }
  while (coder.range < kHalfRange) {
    coder.codeValue = uint16_t((coder.codeValue << 1) | readBit(coder.reader));
    coder.range <<= 1;
  }
  return bit;
}

unsigned decodeUnary(ArithDecoder& coder, int base, unsigned limit) {
  unsigned zeros = 0;
  while (zeros < limit && !decodeBit(coder, base + int(zeros))) ++zeros;
  return zeros;
}

unsigned decodeNumber(ArithDecoder& coder, int base) {
  unsigned k = 0;
  while (k < 8 && !decodeBit(coder, base + int(k))) ++k;
  if (k == 8) return 255;
  unsigned suffix = 0;
  for (unsigned j = 0; j < k; ++j) suffix |= decodeBit(coder, base + 8 + int(j)) << j;
  return (1u << k) - 1 + suffix;
}

// ---------------------------------------------------------------------------------------
// Encoder

void startEncoder(ArithEncoder& coder) {
  coder.range = kFullRange;
  coder.low = 0;
  coder.pendingOnes = 0;
  coder.pendingZero = 0;
}

namespace {
// A 0 has left `low`; it is held back, because a later carry may still make it a 1.
void emitZero(ArithEncoder& coder) {
  if (coder.pendingZero) writeBit(coder.writer, 0);
  for (; coder.pendingOnes > 0; --coder.pendingOnes) writeBit(coder.writer, 1);
  coder.pendingOnes = 0;
  coder.pendingZero = 1;
}

// The carry turns the held-back 0 into a 1 and the pending 1s into 0s, the last of which
// is held back in its turn.
void resolveCarry(ArithEncoder& coder) {
  writeBit(coder.writer, 1);
  if (coder.pendingOnes > 0) {
    for (int32_t i = 1; i < coder.pendingOnes; ++i) writeBit(coder.writer, 0);
    coder.pendingZero = 1;
  } else {
    coder.pendingZero = 0;
  }
  coder.pendingOnes = 0;
}

void shiftOut(ArithEncoder& coder) {
  if (coder.low & 0x8000u)
    ++coder.pendingOnes;
  else
    emitZero(coder);
  coder.low = (coder.low << 1) & 0xFFFFu;
}
}

void encodeBit(ArithEncoder& coder, unsigned bit, int context) {
  if (coder.passMode == kCountingPass) {
    if (bit)
      ++coder.oneCounts[context];
    else
      ++coder.zeroCounts[context];
    return;
  }
  if (coder.codedTally) ++coder.codedTally[2 * context + (bit ? 1 : 0)];
  uint16_t split = splitFor(coder.splitTable, coder.range, context);
  if (!bit) {
    coder.range = split;
  } else {
    coder.low += split;
    if (coder.low > 0xFFFFu) {
      resolveCarry(coder);
      coder.low &= 0xFFFFu;
    }
    coder.range -= split;
  }
  while (coder.range < kHalfRange) {
    shiftOut(coder);
    coder.range <<= 1;
  }
}

void encodeUnary(ArithEncoder& coder, unsigned count, int base, unsigned limit) {
  for (unsigned i = 0; i < count; ++i) encodeBit(coder, 0, base + int(i));
  if (count < limit) encodeBit(coder, 1, base + int(count));
}

void encodeNumber(ArithEncoder& coder, uint8_t value, int base) {
  if (value == 255) {
    for (int i = 0; i < 8; ++i) encodeBit(coder, 0, base + i);
    return;
  }
  unsigned k = 0;
  while ((2u << k) - 1 <= value) ++k;
  for (unsigned i = 0; i < k; ++i) encodeBit(coder, 0, base + int(i));
  encodeBit(coder, 1, base + int(k));
  unsigned suffix = value - ((1u << k) - 1);
  for (unsigned j = 0; j < k; ++j) encodeBit(coder, (suffix >> j) & 1u, base + 8 + int(j));
}

uint16_t estimateZeroProbability(uint32_t zeros, uint32_t ones) {
  uint32_t total = zeros + ones;
  while (zeros > 0x7FFFu) {
    zeros >>= 1;
    total >>= 1;
  }
  // Equal counts mean no 1 at all (or no decision); the sum cannot wrap for any picture
  // that fits in memory, but a wrapped sum must not divide either.
  if (total <= zeros) return 0xFFFF;
  return uint16_t((zeros << 16) / total);
}

void finishCountingPass(ArithEncoder& coder) {
  for (int context = 0; context < kContextCount; ++context) {
    uint16_t p0 = estimateZeroProbability(coder.zeroCounts[context], coder.oneCounts[context]);
    coder.zeroProbabilities[context] = p0;
    writeBits(coder.writer, 16, p0);
  }
  buildSplitTable(coder.zeroProbabilities, coder.splitTable);
  coder.writer.mask = 0x80;
  startEncoder(coder);
}

void flushEncoder(ArithEncoder& coder) {
  for (int i = 0; i < 16; ++i) shiftOut(coder);
  emitZero(coder);
}
