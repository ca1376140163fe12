// The Z5SF coder one bit at a time, each part written as the format reads it: the decoder
// part next to the encoder part it mirrors. The fast row steps in sf_codec.cpp must produce
// the same bytes, pixels and bit positions; the tests hold them to this one.
#include "tests/codec/sf_reference.h"

#include "codec/blocks/sf_codes.h"
#include "codec/rows.h"

#include <cstring>
#include <initializer_list>

using namespace sf;

// ---- Counts -------------------------------------------------------------------------

uint32_t sf::readCount(BitReader& r) {
  // A count v is stored as k one-bits, a 0 and k more bits, where v + 1 = 2^k + field. The bits
  // 11010 give k = 2 and field 2, so v = 4 + 2 - 1 = 5.
  unsigned k = 0;
  while (readBit(r)) {
    // An overlong prefix ends the read at once, with neither its closing 0 nor a field consumed.
    // The bound also keeps k from growing with the payload.
    if (++k > kMaxCountPrefix) return kHugeCount;
  }
  if (k == 0) return 0;
  return (uint32_t(1) << k) + readBits(r, k) - 1;
}

void sf::writeCount(BitWriter& w, uint32_t v) {
  // The sum is 64 bits wide so that v = 0xFFFFFFFF does not wrap to zero.
  uint64_t m = uint64_t(v) + 1;
  unsigned k = 0;
  while ((m >> (k + 1)) != 0) ++k;
  for (unsigned i = 0; i < k; ++i) writeBit(w, 1);
  writeBit(w, 0);
  writeBits(w, k, static_cast<uint32_t>(m - (uint64_t(1) << k)));
}

namespace {

// ---- Runs ---------------------------------------------------------------------------

struct DecoderRun {
  // Unflagged pixels still to be filled with the running colour; chain pixels do not count.
  uint32_t runLength;
  // Chain pixels left in an escaped stretch, 0 outside one.
  int32_t escapeCount;
};

void readRun(BitReader& r, DecoderRun& run) {
  uint32_t v = readCount(r);
  // An escape leaves runLength as it is. Real lengths from kEscapeCount up are stored one higher
  // to keep that value free: with 1023 as the escape, a run of 1023 travels as 1024 and comes back
  // through v - 1.
  if (v == kEscapeCount)
    run.escapeCount = static_cast<int32_t>(kEscapeCount);
  else if (v > kEscapeCount)
    run.runLength = v - 1;
  else
    run.runLength = v;
}

void writeRun(BitWriter& w, uint32_t runLength) {
  writeCount(w, runLength >= kEscapeCount ? runLength + 1 : runLength);
}

// ---- Chain steps --------------------------------------------------------------------

void readChainStep(CodecContext* ctx, BitReader& r, int32_t x) {
  // The codes are 0 for no step, 11 for down, and 10 plus two bits for a sideways step, where 11
  // is one left, 10 two left, 01 one right and 00 two right.
  if (!readBit(r)) return;
  uint8_t step = kStepDown;
  if (!readBit(r)) {
    unsigned a = readBit(r);
    unsigned b = readBit(r);
    step = a ? (b ? kStepLeft1 : kStepLeft2) : (b ? kStepRight1 : kStepRight2);
  }
  int32_t t = x + kChainStepOffsets[step];
  // A conforming encoder never steps outside the block; a hostile one is ignored.
  if (t < 0 || t >= ctx->blockWidth) return;
  // The colour is handed on together with the flag, because the next row takes a claimed pixel's
  // colour from its row storage and reads no colour code for it.
  ctx->pixelRows[2][t] = ctx->pixelRows[1][x];
  ctx->flagRows[1][t] = kClaimed;
}

// Picks the step for the pixel at x and claims its target in the next row at once.
uint8_t chooseChainStep(CodecContext* ctx, int32_t x) {
  // The last row has no row below to claim in, yet its flagged pixels still get a step code, since
  // the decoder reads one for each.
  if (ctx->rowsDone >= ctx->height - 1) return kStepNone;
  const PixelWord* current = ctx->pixelRows[1];
  const int8_t* currentFlags = ctx->flagRows[0];
  const PixelWord* next = ctx->pixelRows[2];
  int8_t* nextFlags = ctx->flagRows[1];
  PixelWord col = current[x];
  // The first match wins, so this order decides which step is written when several targets fit.
  for (uint8_t step : {kStepDown, kStepLeft1, kStepRight1, kStepLeft2, kStepRight2}) {
    int32_t t = x + kChainStepOffsets[step];
    if (t < 0 || t >= ctx->width) continue;
    // Claiming clears the change flag, so a target already taken by an earlier pixel fails here
    // and no two chains share it.
    if (nextFlags[t] != kChangeFlag || next[t] != col) continue;
    // The flagged pixel of the same colour two to the right carries this edge itself.
    if (step == kStepRight2 && currentFlags[t] != 0 && current[t] == col) continue;
    nextFlags[t] = kClaimed;
    return step;
  }
  return kStepNone;
}

void writeStepCode(BitWriter& w, uint8_t step) {
  writeBits(w, kChainCodes[step].length, kChainCodes[step].bits);
}

void writeChainStep(CodecContext* ctx, BitWriter& w, int32_t x) {
  writeStepCode(w, chooseChainStep(ctx, x));
}

// The step is chosen now, while the claims are made in pixel order, but its bits must wait: the
// decoder expects the run's count ahead of the steps met inside that run, and the count is not
// known yet.
void queueChainStep(CodecContext* ctx, int32_t x) {
  ctx->sf.chainQueue[ctx->sf.queueCount++] = chooseChainStep(ctx, x);
}

void flushChainSteps(CodecContext* ctx, BitWriter& w) {
  for (int32_t i = 0; i < ctx->sf.queueCount; ++i) writeStepCode(w, ctx->sf.chainQueue[i]);
  ctx->sf.queueCount = 0;
}

// ---- Colours ------------------------------------------------------------------------

PixelWord* bucket24(CodecContext* ctx, PixelWord previous) { return ctx->colourCache + bucketIndex24(previous) * kSfBucketEntries; }

PixelWord* bucket15(CodecContext* ctx, PixelWord previous) { return ctx->colourCache + bucketIndex15(previous) * kSfBucketEntries; }

void pushColour(PixelWord* bucket, PixelWord col) {
  // Newest first, with the oldest entry dropped. Reader and writer push only after a miss, and a
  // hit reorders nothing, which keeps indices equal on both sides.
  std::memmove(bucket + 1, bucket, (kSfBucketEntries - 1) * sizeof(PixelWord));
  bucket[0] = col;
}

int findColour(const PixelWord* bucket, PixelWord col) {
  for (int i = 0; i < kSfBucketEntries; ++i)
    if (bucket[i] == col) return i;
  return -1;
}

PixelWord readColour24(CodecContext* ctx, BitReader& r, PixelWord previous) {
  PixelWord* bucket = bucket24(ctx, previous);
  if (readBit(r)) return bucket[readBits(r, 6)];
  PixelWord col = readBits(r, 24);
  pushColour(bucket, col);
  return col;
}

void writeColour24(CodecContext* ctx, BitWriter& w, int32_t x) {
  PixelWord col = ctx->pixelRows[1][x];
  // The bucket follows from the pixel to the left; for column 0 that is the slot at -1, which the
  // row step must have filled.
  PixelWord* bucket = bucket24(ctx, ctx->pixelRows[1][x - 1]);
  int i = findColour(bucket, col);
  if (i >= 0) {
    writeBit(w, 1);
    writeBits(w, 6, static_cast<uint32_t>(i));
    return;
  }
  pushColour(bucket, col);
  writeBit(w, 0);
  writeBits(w, 24, col & 0xFFFFFFu);
}

PixelWord readColour15(CodecContext* ctx, BitReader& r, PixelWord previous) {
  PixelWord* bucket = bucket15(ctx, previous);
  if (readBit(r)) return bucket[readBits(r, 6)];
  // Green comes first, then red, then blue. Fields 2, 1 and 3 give 0x080000 | 0x001000 | 0x000018
  // = 0x081018.
  uint32_t g = readBits(r, 5);
  uint32_t red = readBits(r, 5);
  uint32_t b = readBits(r, 5);
  PixelWord col = (red << 19) | (g << 11) | (b << 3);
  pushColour(bucket, col);
  return col;
}

void writeColour15(CodecContext* ctx, BitWriter& w, int32_t x) {
  PixelWord col = ctx->pixelRows[1][x];
  PixelWord* bucket = bucket15(ctx, ctx->pixelRows[1][x - 1]);
  int i = findColour(bucket, col);
  if (i >= 0) {
    writeBit(w, 1);
    writeBits(w, 6, static_cast<uint32_t>(i));
    return;
  }
  // The whole word is cached but only five bits per channel are written, so the low three bits of
  // each channel must already be 0 for the decoder to cache the same colour.
  pushColour(bucket, col);
  writeBit(w, 0);
  writeBits(w, 5, (col >> 11) & 31);
  writeBits(w, 5, (col >> 19) & 31);
  writeBits(w, 5, (col >> 3) & 31);
}

// The colour reader and writer of a depth.
struct ColourCoding {
  PixelWord (*read)(CodecContext* ctx, BitReader& reader, PixelWord previous);
  void (*write)(CodecContext* ctx, BitWriter& writer, int32_t column);
};
constexpr ColourCoding kColour15{readColour15, writeColour15};
constexpr ColourCoding kColour24{readColour24, writeColour24};

const ColourCoding& colourCodingOf(const CodecContext* ctx) { return ctx->depth == 15 ? kColour15 : kColour24; }

}  // namespace

// ---- Block start --------------------------------------------------------------------

void startSfDecodingReference(CodecContext* ctx) {
  ctx->sf.runLength = 0;
  ctx->sf.escapeCount = 0;
}

void startSfEncodingReference(CodecContext* ctx) {
  ctx->sf.runLength = 0;
  ctx->sf.queueCount = 0;
}

// ---- Row steps ----------------------------------------------------------------------

void decodeSfRowReference(CodecContext* ctx) {
  const int32_t width = ctx->blockWidth;
  BitReader r = FetchBitReader(ctx);
  // Runs reach 2^32 - 2 for the largest pictures, so they are counted unsigned.
  DecoderRun run{static_cast<uint32_t>(ctx->sf.runLength), ctx->sf.escapeCount};
  PixelWord* current = ctx->pixelRows[1];
  const int8_t* flags = ctx->flagRows[0];
  const ColourCoding& colours = colourCodingOf(ctx);

  PixelWord col;
  // Only the block's first row opens with a count. Later rows continue the stored run, with the
  // last pixel of the row above as the running colour.
  if (ctx->rowsDone == 0) {
    run.escapeCount = 0;
    readRun(r, run);
    col = 0;
  } else {
    col = ctx->pixelRows[0][width - 1];
  }

  for (int32_t x = 0; x < width; ++x) {
    // Within an escaped stretch, plain pixels are filled without being counted; only chain pixels
    // use it up, and the next count follows the last one's step.
    if (run.escapeCount > 0) {
      if (flags[x] < 0) {
        col = current[x];
        readChainStep(ctx, r, x);
        if (--run.escapeCount == 0) readRun(r, run);
      } else {
        current[x] = col;
      }
    } else if (flags[x] < 0) {
      // The run goes on after a chain pixel, but in that pixel's colour, and runLength stays
      // unchanged.
      col = current[x];
      readChainStep(ctx, r, x);
    } else if (run.runLength > 0) {
      --run.runLength;
      current[x] = col;
    } else {
      // Neither flagged nor covered by a run, so the pixel has its own code: colour, step, then
      // the next run's count, in the order the encoder emits them.
      col = colours.read(ctx, r, col);
      current[x] = col;
      readChainStep(ctx, r, x);
      readRun(r, run);
    }
  }

  // A run may cross row ends, so the remainder is kept for the next row step.
  ctx->sf.runLength = static_cast<int32_t>(run.runLength);
  ctx->sf.escapeCount = run.escapeCount;
  ctx->currentColour = col;
  StoreBitReader(ctx, r);

  EndDecodedRow(ctx, width);
}

void encodeSfRowReference(CodecContext* ctx) {
  const int32_t width = ctx->width;
  BitWriter w = FetchBitWriter(ctx);
  uint32_t runLength = static_cast<uint32_t>(ctx->sf.runLength);
  PixelWord* current = ctx->pixelRows[1];
  const int8_t* flags = ctx->flagRows[0];
  const ColourCoding& colours = colourCodingOf(ctx);

  // The colour writers find the previous colour of column 0 here.
  current[-1] = ctx->pixelRows[0][width - 1];

  for (int32_t x = 0; x < width; ++x) {
    if (flags[x] == kChangeFlag) {
      // This closes the run before the pixel: count, then the steps queued during it, then the
      // pixel's own colour and step. Five plain pixels around two chain pixels give the count 5
      // and two step codes.
      writeRun(w, runLength);
      flushChainSteps(ctx, w);
      runLength = 0;
      colours.write(ctx, w, x);
      writeChainStep(ctx, w, x);
    } else if (flags[x] == 0) {
      ++runLength;
    } else {
      queueChainStep(ctx, x);
      // A full queue is sent behind an escape, and the plain pixels counted so far are dropped
      // because the decoder fills them uncounted. The decoder then reads kEscapeCount steps before
      // its next count, so kQueueCapacity must equal that value.
      if (ctx->sf.queueCount >= kQueueCapacity) {
        writeCount(w, kEscapeCount);
        flushChainSteps(ctx, w);
        runLength = 0;
      }
    }
  }

  // No change pixel follows the last row to close the open run, so its count and queued steps are
  // written here.
  if (ctx->rowsDone + 1 == ctx->height) {
    writeRun(w, runLength);
    flushChainSteps(ctx, w);
  }
  ctx->sf.runLength = static_cast<int32_t>(runLength);
  if (width > 0) ctx->currentColour = current[width - 1];
  StoreBitWriter(ctx, w);

  EndEncodedRow(ctx);
}
