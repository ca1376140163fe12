#include "codec/blocks/arith_coder.h"

#include "codec/context.h"

void buildSplitTable(const uint16_t* zeroProbabilities, uint16_t* splitTable) {
  for (int row = 0; row < kSplitRows; ++row) {
    for (int context = 0; context < kContextCount; ++context) {
      uint32_t split = uint32_t(zeroProbabilities[context]) * uint32_t(128 + row) / 256;
      splitTable[context * kSplitRows + row] = uint16_t(split ? split : 1);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Decoder

void startDecoder(CodecContext* ctx) {
  BitReader reader = FetchBitReader(ctx);
  for (int context = 0; context < kContextCount; ++context)
    ctx->ss.zeroProbabilities[context] = uint16_t(readBits(reader, 16));
  buildSplitTable(ctx->ss.zeroProbabilities, ctx->ss.splitTable);
  buildZeroRunProbes(ctx->ss.splitTable, ctx->ss.zeroRuns);
  ctx->ss.range = kFullRange;
  ctx->ss.codeValue = uint16_t(readBits(reader, 16));
  StoreBitReader(ctx, reader);
}

void fetchCoderState(CodecContext* ctx, ArithDecoder& coder) {
  coder.splitTable = ctx->ss.splitTable;
  coder.zeroRuns = ctx->ss.zeroRuns;
  coder.range = ctx->ss.range;
  coder.row = ctx->ss.range >> 8;
  coder.window = uint64_t(ctx->ss.codeValue) << 48;
  coder.end = ctx->dataEnd;
  coder.overrunBefore = ctx->streamOverrun;
  const uint8_t* pos = ctx->bytePos;
  uint8_t mask = ctx->bitMask;
  if (pos < coder.end) {
    // A reader that runs out stops on the end, having just left the last byte.
    coder.stopPos = coder.end;
    coder.stopMask = 0x80;
    int left = 32 - __builtin_clz(uint32_t(mask) | 1u);
    coder.window |= uint64_t(*pos & (2 * mask - 1)) << (48 - left);
    coder.bitsAhead = left;
    coder.next = pos + 1;
    refillWindow(coder);
  } else {
    coder.stopPos = pos;
    coder.stopMask = mask;
    coder.bitsAhead = 0;
    coder.next = pos;
  }
}

void storeCoderState(CodecContext* ctx, const ArithDecoder& coder) {
  ctx->ss.range = coder.range;
  ctx->ss.codeValue = uint16_t(coder.window >> 48);
  if (coder.bitsAhead <= 0 && coder.next >= coder.end) {
    ctx->bytePos = const_cast<uint8_t*>(coder.stopPos);
    ctx->bitMask = coder.stopMask;
    ctx->streamOverrun = coder.overrunBefore || coder.bitsAhead < 0;
    return;
  }
  // The bits ahead are the last ones before `next`.
  const uint8_t* pos = coder.next - (coder.bitsAhead >> 3);
  int inByte = coder.bitsAhead & 7;
  if (inByte) --pos;
  ctx->bytePos = const_cast<uint8_t*>(pos);
  ctx->bitMask = inByte ? uint8_t(1u << (inByte - 1)) : uint8_t(0x80);
  ctx->streamOverrun = coder.overrunBefore;
}

// ---------------------------------------------------------------------------------------
// Encoder

void startEncoder(CodecContext* ctx) {
  ctx->ss.range = kFullRange;
  ctx->ss.low = 0;
  ctx->ss.pendingOnes = 0;
  ctx->ss.pendingZero = 0;
}

namespace {
void writeByte(BitWriter& w, uint8_t byte) {
  *w.pos = byte;
  if (++w.pos == w.end) ExtendBitWriter(w);
}

// Appends bits to the image a byte at a time; fewer than 8 stay behind in `bits`.
struct ByteSink {
  BitWriter writer;
  uint32_t bits;
  int count;

  // The lowest n bits of value, the highest of them first.
  void put(uint64_t value, int n) {
    while (n > 0) {
      int take = n < 16 ? n : 16;
      n -= take;
      bits = bits << take | (uint32_t(value >> n) & ((1u << take) - 1));
      count += take;
      while (count >= 8) {
        count -= 8;
        writeByte(writer, uint8_t(bits >> count));
      }
      bits &= (1u << count) - 1;
    }
  }
  void putRun(unsigned bit, uint64_t n) {
    for (; n >= 16; n -= 16) put(bit ? 0xFFFFu : 0u, 16);
    put(bit ? (1u << n) - 1 : 0u, int(n));
  }
};

int lowestZero(uint64_t bits) { return __builtin_ctzll(~bits | (uint64_t(1) << 63)); }

// Pending ones kept as bits; more than this many are counted in `extraOnes`.
constexpr uint32_t kOnesAsBits = 24;

// Writes the final bits of `count` unwritten output bits (fewer than 64), leaving fewer
// than 8 of them and the held-back zero with its pending ones.
void settleOutput(ArithEncoder& coder, uint64_t& bits, int& count) {
  ByteSink sink{coder.writer, 0, 0};
  if (coder.extraOnes) {
    int below = count - 1 - coder.heldOffset;
    uint64_t belowMask = (uint64_t(1) << below) - 1;
    unsigned held = unsigned(bits >> below) & 1u;
    if (!held && (bits & belowMask) == belowMask) {
      // Still nothing but ones behind the held zero: all but one of them join the count.
      coder.extraOnes += uint32_t(below - 1);
      bits = (bits >> below) << 1 | 1u;
      count = coder.heldOffset + 2;
      return;
    }
    // The run has ended: the held bit, then the extra ones, or zeros if a carry came.
    sink.put(bits >> below, count - below);
    sink.putRun(held ^ 1u, coder.extraOnes);
    coder.extraOnes = 0;
    bits &= belowMask;
    count = below;
  }
  int zero = lowestZero(bits);
  int pending = zero < count ? zero + 1 : 0;
  sink.put(bits >> pending, count - pending);
  coder.writer = sink.writer;
  if (uint32_t(pending) > kOnesAsBits) {
    coder.extraOnes = uint32_t(pending - 2);
    coder.heldOffset = sink.count;
    bits = uint64_t(sink.bits) << 2 | 1u;
    count = sink.count + 2;
  } else {
    bits = uint64_t(sink.bits) << pending | (bits & ((uint64_t(1) << pending) - 1));
    count = sink.count + pending;
  }
}
}

void fetchCoderState(CodecContext* ctx, ArithEncoder& coder) {
  coder.writer = FetchBitWriter(ctx);
  // The writer's position must lie inside the image before its first bit.
  if (coder.writer.pos >= coder.writer.end) ExtendBitWriter(coder.writer);
  coder.splitTable = ctx->ss.splitTable;
  coder.zeroRuns = ctx->ss.zeroRuns;
  coder.range = ctx->ss.range;
  coder.row = ctx->ss.range >> 8;
  // The bits of a started byte are taken back, to be written again with the rest of it;
  // behind them come the held-back zero and the pending ones.
  int started = __builtin_clz(uint32_t(coder.writer.mask) | 1u) - 24;
  uint64_t bits = *coder.writer.pos >> (8 - started);
  int count = started;
  uint32_t ones = ctx->ss.pendingOnes > 0 ? uint32_t(ctx->ss.pendingOnes) : 0;
  bool held = ctx->ss.pendingZero != 0;
  coder.extraOnes = 0;
  coder.heldOffset = 0;
  if (ones <= kOnesAsBits) {
    bits = (bits << (held ? 1 : 0) << ones) | ((uint64_t(1) << ones) - 1);
    count += (held ? 1 : 0) + int(ones);
  } else if (held) {
    bits = bits << 2 | 1u;
    count += 2;
    coder.extraOnes = ones - 1;
    coder.heldOffset = started;
  } else {
    // Ones with no zero held back before them cannot be reached by a carry: they are final.
    ByteSink sink{coder.writer, 0, 0};
    sink.put(bits, started);
    sink.putRun(1, ones);
    coder.writer = sink.writer;
    bits = sink.bits;
    count = sink.count;
  }
  coder.bits = bits << 16 | (ctx->ss.low & 0xFFFFu);
  coder.bitCount = count;
}

ArithEncoder withBitsSettled(ArithEncoder coder) {
  uint64_t bits = coder.bits >> 16;
  int count = coder.bitCount;
  settleOutput(coder, bits, count);
  coder.bits = bits << 16 | (coder.bits & 0xFFFFu);
  coder.bitCount = count;
  return coder;
}

void storeCoderState(CodecContext* ctx, ArithEncoder& coder) {
  coder = withBitsSettled(coder);
  // What is left: fewer than 8 final bits of a started byte, then the held-back zero and
  // the pending ones, if any.
  uint64_t bits = coder.bits >> 16;
  int started;
  if (coder.extraOnes) {
    started = coder.heldOffset;
    ctx->ss.pendingZero = 1;
    ctx->ss.pendingOnes = int32_t(coder.extraOnes + 1);
  } else {
    int zero = lowestZero(bits);
    bool anyZero = zero < coder.bitCount;
    started = anyZero ? coder.bitCount - zero - 1 : coder.bitCount;
    ctx->ss.pendingZero = anyZero ? 1 : 0;
    ctx->ss.pendingOnes = anyZero ? zero : 0;
  }
  BitWriter& w = coder.writer;
  if (started) {
    // The byte's unwritten low bits stay as they are.
    uint8_t high = uint8_t(uint32_t(bits >> (coder.bitCount - started)) << (8 - started));
    *w.pos = uint8_t((*w.pos & (0xFFu >> started)) | high);
  }
  w.mask = uint8_t(0x80u >> started);
  StoreBitWriter(ctx, w);
  ctx->ss.range = coder.range;
  ctx->ss.low = uint32_t(coder.bits & 0xFFFFu);
}

BitWriter writePairSlowly(BitWriter writer, uint32_t pair) {
  writeByte(writer, uint8_t(pair >> 8));
  writeByte(writer, uint8_t(pair));
  return writer;
}

void flushEncoder(ArithEncoder& coder) {
  // The 16 bits of low become output, then a zero that makes every bit before it final;
  // that zero is held back and never written.
  coder = withBitsSettled(coder);
  uint64_t bits = (coder.bits >> 16) << 17 | (coder.bits & 0xFFFFu) << 1;
  int count = coder.bitCount + 17;
  settleOutput(coder, bits, count);
  coder.bits = bits << 16;
  coder.bitCount = count;
}

void fetchCoderState(CodecContext* ctx, DecisionCounter& counter) {
  counter.zeroCounts = ctx->ss.zeroCounts;
  counter.oneCounts = ctx->ss.oneCounts;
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

void finishCountingPass(CodecContext* ctx) {
  BitWriter writer = FetchBitWriter(ctx);
  if (writer.pos >= writer.end) ExtendBitWriter(writer);
  for (int context = 0; context < kContextCount; ++context) {
    uint16_t p0 = estimateZeroProbability(ctx->ss.zeroCounts[context], ctx->ss.oneCounts[context]);
    ctx->ss.zeroProbabilities[context] = p0;
    writeBits(writer, 16, p0);
  }
  buildSplitTable(ctx->ss.zeroProbabilities, ctx->ss.splitTable);
  buildZeroRuns(ctx->ss.splitTable, ctx->ss.zeroRuns);
  writer.mask = 0x80;
  StoreBitWriter(ctx, writer);
  startEncoder(ctx);
}
