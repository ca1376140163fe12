// The Z5SF coder one bit at a time through BitReader and BitWriter: the plain statement of the
// coding that the fast row steps (sf_codec.h) are held to. Used in the same places as those,
// with its own start operation.
#pragma once
#include "codec/context.h"

void startSfDecodingReference(CodecContext* ctx);
void decodeSfRowReference(CodecContext* ctx);
void startSfEncodingReference(CodecContext* ctx);
void encodeSfRowReference(CodecContext* ctx);
