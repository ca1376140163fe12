// The two-pass Z5SS block encoder.
#pragma once
#include "codec/context.h"

void startBlockEncoder(CodecContext* ctx);
void encodeRow(CodecContext* ctx);
void beginCodingPass(CodecContext* ctx);
void endBlockEncoder(CodecContext* ctx);
