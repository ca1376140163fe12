// The Z5SS block decoder.
#pragma once
#include "codec/context.h"

void startBlockDecoder(CodecContext* ctx);
void decodeRow(CodecContext* ctx);
