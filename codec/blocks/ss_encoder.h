// The two-pass Z5SS block encoder.
#pragma once
#include "codec/context.h"

struct ArithEncoder;

void startBlockEncoder(CodecContext* ctx);
void encodeRow(CodecContext* ctx);
void beginCodingPass(CodecContext* ctx);
void endBlockEncoder(CodecContext* ctx);

// The body of encodeRow with the coder already loaded; encodeRow wraps it in
// loadCoderState and storeCoderState.
void encodeRowSteps(CodecContext* ctx, ArithEncoder& coder);
