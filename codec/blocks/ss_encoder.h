// The two-pass Z5SS block encoder.
#pragma once
#include "codec/context.h"

void startBlockEncoder(CodecContext* ctx);
// Counts the row's decisions or codes them, by the context's pass mode.
void encodeRow(CodecContext* ctx);
void beginCodingPass(CodecContext* ctx);
void endBlockEncoder(CodecContext* ctx);
