// The Z5SS block decoder.
#pragma once
#include "codec/context.h"

void startSsDecoding(CodecContext* ctx);
void decodeSsRow(CodecContext* ctx);
