// The ZAG5 container: header record, block directory, and the text and byte-order helpers
// that the reader and the save pipeline share.
#pragma once
#include "platform/memory.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kFileHeaderSize = 124;
constexpr uint32_t kPrefixSize = 128;
constexpr uint32_t kBlockHeaderSize = 26;   // type, length and the 18-byte block header
constexpr uint32_t kBlockEntrySize = 8;     // type and length

struct BlockEntry {
  uint32_t position;
  char blockType[5];
  uint32_t length;
  uint16_t blockFlag;
  uint16_t blockWidth;
  uint16_t blockHeight;
  uint16_t blockX;
  uint16_t blockY;
  uint32_t blockValue;
  uint32_t reserved;
};

struct HeaderRecord {
  uint32_t headerOffset;
  char magic[5];
  char artist[19];
  char subtitle[9];
  char title[31];
  char saver[31];
  uint8_t headerByte;
  uint16_t headerFlags;
  uint16_t number;
  uint32_t timeStamp;
  uint16_t depth;
  uint16_t aspectX;
  uint16_t aspectY;
  uint16_t width;
  uint16_t height;
  uint32_t headerWord;
  MemoryHandle palette;
  MemoryHandle comment;
  uint8_t directoryCut;   // non-zero when the directory could not grow in memory and was cut short
  int16_t blockCount;
  BlockEntry blocks[1];   // blockCount + 1 entries; the last is the end entry
};

constexpr size_t HeaderRecordBytes(size_t entries) {
  return offsetof(HeaderRecord, blocks) + entries * sizeof(BlockEntry);
}

// The HeaderRecord of a ZAG5 file (unlocked), or null.
MemoryHandle ReadHeaderRecord(const char* fileName);
// Releases a HeaderRecord with its palette and comment blocks.
void FreeHeaderRecord(MemoryHandle record);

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
