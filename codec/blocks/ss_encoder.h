// The two-pass Z5SS block encoder.
#pragma once
#include "codec/context.h"

void startSsEncoding(CodecContext* ctx);
// Counts the row's decisions or codes them, by the context's pass mode.
void encodeSsRow(CodecContext* ctx);
void beginCodingPass(CodecContext* ctx);
void endSsEncoding(CodecContext* ctx);
