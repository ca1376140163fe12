// Z5SS row steps over the reference coder, to stand in for the library's in a real run
// (through the context's row coder), or to take turns with them row by row.
#pragma once
#include "codec/blocks/ss_decoder.h"
#include "codec/blocks/ss_decoder_row.h"
#include "codec/blocks/ss_encoder.h"
#include "codec/blocks/ss_encoder_row.h"
#include "tests/codec/reference_coder.h"

// When a test sets it, the reference row steps count every decision they decode or code
// (see reference::Decoder::tally).
inline uint32_t* gReferenceTally = nullptr;

inline void referenceDecodeRow(CodecContext* ctx) {
  reference::Decoder d{};
  reference::fetchCoderState(ctx, d);
  d.tally = gReferenceTally;
  decodeRowSteps(ctx, d);
  reference::storeCoderState(ctx, d);
}

inline void referenceEncodeRow(CodecContext* ctx) {
  reference::Encoder e{};
  reference::fetchCoderState(ctx, e);
  e.tally = gReferenceTally;
  encodeRowSteps(ctx, e);
  reference::storeCoderState(ctx, e);
}

inline void referenceEndBlockEncoder(CodecContext* ctx) {
  reference::Encoder e{};
  reference::fetchCoderState(ctx, e);
  reference::flushEncoder(e);
  reference::storeCoderState(ctx, e);
}

inline void alternatingDecodeRow(CodecContext* ctx) { (ctx->rowsDone % 2 ? referenceDecodeRow : decodeSsRow)(ctx); }
inline void alternatingEncodeRow(CodecContext* ctx) { (ctx->rowsDone % 2 ? referenceEncodeRow : encodeSsRow)(ctx); }
