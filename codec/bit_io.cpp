/*
 * Copies the bit position out of the codec context into small reader and writer values and back
 * again. Until the matching store, the context's own position is stale.
 */
#include "codec/bit_io.h"

#include "codec/context.h"
#include "codec/file_image.h"

BitReader FetchBitReader(const CodecContext* ctx) {
  return BitReader{ctx->bytePos, ctx->dataEnd, ctx->bitMask, ctx->streamOverrun};
}

void StoreBitReader(CodecContext* ctx, const BitReader& reader) {
  ctx->bytePos = const_cast<uint8_t*>(reader.pos);
  ctx->bitMask = reader.mask;
  ctx->streamOverrun = reader.overrun;
}

BitWriter FetchBitWriter(CodecContext* ctx) {
  return BitWriter{ctx->bytePos, ctx->dataEnd, ctx->bitMask, ctx->imageFailed, ctx};
}

// The end is not stored, since growing the image already updates it in the context.
void StoreBitWriter(CodecContext* ctx, const BitWriter& writer) {
  ctx->bytePos = writer.pos;
  ctx->bitMask = writer.mask;
  ctx->imageFailed = writer.failed;
}

void ExtendBitWriter(BitWriter& writer) {
  CodecContext* ctx = writer.owner;
  if (ctx && !writer.failed) {
    // Kept as an offset because growing may move the image; used + 1 asks for the byte at the
    // position.
    size_t used = static_cast<size_t>(writer.pos - ctx->data);
    if (GrowFileImage(ctx, used + 1)) {
      writer.pos = ctx->data + used;
      writer.end = ctx->dataEnd;
      return;
    }
  }
  // The grower may have moved the image while it tried; aim at its last byte as it is now.
  if (ctx && ctx->data) writer.end = ctx->dataEnd;
  writer.failed = true;
  writer.pos = writer.end - 1;
}
