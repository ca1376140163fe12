// The Z5SF coder one bit at a time through BitReader and BitWriter: the plain statement of the
// coding that the library's fast row steps (sf_codec.h) are held to. Used in the same places
// as those, with its own start operation.
#pragma once
#include "codec/bit_io.h"
#include "codec/context.h"

#include <cstdint>

namespace sf {
// The count code a bit at a time.
uint32_t readCount(BitReader& r);
void writeCount(BitWriter& w, uint32_t v);
}  // namespace sf

void startSfDecodingReference(CodecContext* ctx);
void decodeSfRowReference(CodecContext* ctx);
void startSfEncodingReference(CodecContext* ctx);
void encodeSfRowReference(CodecContext* ctx);
