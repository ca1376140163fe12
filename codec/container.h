// The ZAG5 container: header record, block directory, and the text and byte-order helpers
// that the reader and the save pipeline share.
#pragma once
// HeaderRecord, BlockEntry and their reader are part of the public interface.
#include "codec/zag5.h"
#include "platform/memory.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kFileHeaderSize = 124;
constexpr uint32_t kPrefixSize = 128;
constexpr uint32_t kBlockHeaderSize = 26;   // type, length and the 18-byte block header
constexpr uint32_t kBlockEntrySize = 8;     // type and length

constexpr size_t HeaderRecordBytes(size_t entries) {
  return offsetof(HeaderRecord, blocks) + entries * sizeof(BlockEntry);
}

struct ByteSource;
// The HeaderRecord read from an open source, or null.
MemoryHandle ReadHeaderRecordFrom(ByteSource* source);

void CopyFixedText(char* destination, const char* source, size_t n);
void PadText(char* destination, const char* text, size_t n);

inline uint16_t SwapBytes16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint32_t SwapBytes32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
inline uint16_t ReadBigEndian16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t ReadBigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void WriteBigEndian16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void WriteBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// The block type code of four raw type bytes (kBlockUnknown when not in the table).
uint8_t BlockKindOf(const char* type);
