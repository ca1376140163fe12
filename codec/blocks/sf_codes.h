// The Z5SF count code, shared by its decoder and encoder.
#pragma once
#include "codec/bit_io.h"

#include <cstdint>

namespace sf {

// What readCount gives for a code of more one-bits than any real count has.
constexpr uint32_t kHugeCount = 0xFFFFFFFFu;

uint32_t readCount(BitReader& r);
void writeCount(BitWriter& w, uint32_t v);

}  // namespace sf
