// The Z5SF codes and constants, shared by the library's row steps and the tests' bit-at-a-time coder.
#pragma once
#include <cstdint>

namespace sf {

// A count of this value announces that the next kEscapeCount claimed pixels come before
// any change pixel; a real run of that length or more is sent one higher.
constexpr uint32_t kEscapeCount = 1023;
constexpr int32_t kQueueCapacity = 1023;

// A count code of more one-bits than this cannot come from a picture the header can
// describe; the decoder stops there so no shift overflows and no row step scans far.
constexpr unsigned kMaxCountPrefix = 31;
// What readCount gives for a code of more one-bits than any real count has.
constexpr uint32_t kHugeCount = 0xFFFFFFFFu;

// The colour cache: 256 buckets of 64 entries, most recent first.
constexpr int kSfBucketCount = 256;
constexpr int kSfBucketEntries = 64;

enum ChainStep : uint8_t {
  kStepNone = 0,
  kStepDown = 1,
  kStepLeft1 = 2,
  kStepRight1 = 3,
  kStepLeft2 = 4,
  kStepRight2 = 5,
};

struct ChainCode {
  uint8_t bits;
  uint8_t length;
};
constexpr ChainCode kChainCodes[] = {
    {0b0, 1}, {0b11, 2}, {0b1011, 4}, {0b1001, 4}, {0b1010, 4}, {0b1000, 4},
};

constexpr int8_t kClaimed = -1;   // 0xFF in the flag rows

// The bucket of the colour cache that follows a pixel of colour `previous`.
inline uint32_t bucketIndex24(uint32_t previous) { return (previous >> 16) & 0xFF; }
inline uint32_t bucketIndex15(uint32_t previous) { return ((previous >> 11) & 31) * 8 + ((previous >> 21) & 7); }

}  // namespace sf
