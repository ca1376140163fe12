// The static binary arithmetic coder of Z5SS payloads, decoder and encoder side by side:
// 128 contexts, 16-bit registers, one probability per context fixed for the whole block.
// The working registers are values held by one row step; between steps they live in the
// CodecContext (loadCoderState / storeCoderState).
#pragma once
#include "codec/bit_io.h"

#include <cstdint>

struct CodecContext;

constexpr int kContextCount = 128;
constexpr int kSplitRows = 128;
constexpr int kSplitTableEntries = kSplitRows * kContextCount;
constexpr uint32_t kProbabilityHeaderBytes = 2 * kContextCount;
constexpr int32_t kFullRange = 0xFFFF;
constexpr int32_t kHalfRange = 0x8000;

enum PassMode : uint8_t { kCountingPass = 0, kCodingPass = 1 };

struct ArithDecoder {
  BitReader reader;
  uint16_t* zeroProbabilities;
  uint16_t* splitTable;
  int32_t range;
  uint16_t codeValue;
};

struct ArithEncoder {
  BitWriter writer;
  uint16_t* zeroProbabilities;
  uint16_t* splitTable;
  uint32_t* zeroCounts;
  uint32_t* oneCounts;
  int32_t range;
  uint32_t low;
  int32_t pendingOnes;
  uint32_t pendingZero;
  uint8_t passMode;
  // Tests only: when set, the coding pass also tallies its decisions here, zeros at
  // [2 * context] and ones at [2 * context + 1].
  uint32_t* codedTally;
};

// Split row r, context c: max(1, P0[c] * (128 + r) / 256).
void buildSplitTable(const uint16_t* zeroProbabilities, uint16_t* splitTable);
inline uint16_t splitFor(const uint16_t* splitTable, int32_t range, int context) {
  return splitTable[context + kContextCount * ((range >> 8) - 128)];
}

void loadCoderState(CodecContext* ctx, ArithDecoder& coder);
void storeCoderState(CodecContext* ctx, const ArithDecoder& coder);
void loadCoderState(CodecContext* ctx, ArithEncoder& coder);
void storeCoderState(CodecContext* ctx, const ArithEncoder& coder);

// Decoder.
void startDecoder(ArithDecoder& coder);
unsigned decodeBit(ArithDecoder& coder, int context);
unsigned decodeUnary(ArithDecoder& coder, int base, unsigned limit);
unsigned decodeNumber(ArithDecoder& coder, int base);

// Encoder.
void startEncoder(ArithEncoder& coder);
void encodeBit(ArithEncoder& coder, unsigned bit, int context);
void encodeUnary(ArithEncoder& coder, unsigned count, int base, unsigned limit);
void encodeNumber(ArithEncoder& coder, uint8_t value, int base);
// P0 of one context from its counts, after halving the zero count below 0x8000.
uint16_t estimateZeroProbability(uint32_t zeros, uint32_t ones);
void finishCountingPass(ArithEncoder& coder);
void flushEncoder(ArithEncoder& coder);
