// The ZAG5 container: header record, block directory, and the text and byte-order helpers
// that the reader and the save pipeline share.
#pragma once
// HeaderRecord, BlockEntry and their reader are part of the public interface.
#include "codec/zag5.h"
#include "platform/memory.h"

#include <cstddef>
#include <cstdint>

constexpr char kFileMagic[] = "Z5DT";
constexpr uint32_t kFileHeaderSize = 124;
constexpr uint32_t kPrefixSize = 128;
constexpr uint32_t kBlockHeaderSize = 26;   // type, length and the 18-byte block header
constexpr uint32_t kBlockEntrySize = 8;     // type and length

// The fixed fields of the file header and of a block header, for the reader and the writer
// alike. A text field is space-padded and not terminated; numbers are big-endian, and the
// field's type says their width.
struct TextField {
  uint32_t offset;
  uint32_t width;
};
struct Number16Field {
  uint32_t offset;
  static constexpr uint32_t width = 2;
};
struct Number32Field {
  uint32_t offset;
  static constexpr uint32_t width = 4;
};

template <typename Field>
constexpr uint32_t FieldEnd(Field f) { return f.offset + f.width; }

// File header, from its first byte (at 0 or behind the prefix).
constexpr TextField kHeaderMagic{0, 4};
constexpr TextField kHeaderArtist{4, 18};
constexpr TextField kHeaderSubtitle{22, 8};
constexpr TextField kHeaderLineEnd1{30, 2};
constexpr TextField kHeaderTitle{32, 30};
constexpr TextField kHeaderLineEnd2{62, 2};
constexpr TextField kHeaderSaver{64, 30};
constexpr TextField kHeaderLineEnd3{94, 2};
constexpr TextField kHeaderEndOfText{96, 1};
constexpr TextField kHeaderByte{97, 1};
constexpr Number16Field kHeaderFlags{98};
constexpr Number16Field kHeaderNumber{100};
constexpr Number32Field kHeaderTimeStamp{102};
constexpr Number32Field kHeaderDirectoryOffset{106};
constexpr Number16Field kHeaderDepth{110};
constexpr Number16Field kHeaderAspectX{112};
constexpr Number16Field kHeaderAspectY{114};
constexpr Number16Field kHeaderWidth{116};
constexpr Number16Field kHeaderHeight{118};
constexpr Number32Field kHeaderWord{120};

// Block, from its type field; the block header proper starts at kBlockEntrySize.
constexpr TextField kBlockType{0, 4};
constexpr Number32Field kBlockLength{4};
constexpr Number16Field kBlockFlag{8};
constexpr Number16Field kBlockWidth{10};
constexpr Number16Field kBlockHeight{12};
constexpr Number16Field kBlockX{14};
constexpr Number16Field kBlockY{16};
constexpr Number32Field kBlockValue{18};
constexpr Number32Field kBlockReserved{22};

// The records live in the public header; their texts are as wide as the fields above.
static_assert(sizeof(BlockEntry::blockType) == kBlockType.width + 1);
static_assert(sizeof(HeaderRecord::magic) == kHeaderMagic.width + 1);
static_assert(sizeof(HeaderRecord::artist) == kHeaderArtist.width + 1);
static_assert(sizeof(HeaderRecord::subtitle) == kHeaderSubtitle.width + 1);
static_assert(sizeof(HeaderRecord::title) == kHeaderTitle.width + 1);
static_assert(sizeof(HeaderRecord::saver) == kHeaderSaver.width + 1);

constexpr size_t HeaderRecordBytes(size_t entries) {
  return offsetof(HeaderRecord, blocks) + entries * sizeof(BlockEntry);
}

struct ByteSource;
// The HeaderRecord read from an open source, or null.
MemoryHandle ReadHeaderRecordFrom(ByteSource* source);

void CopyFixedText(char* destination, const char* source, size_t n);
// A text into a field of `n` bytes, cut to it or padded with spaces, as the writers store texts.
inline void PadText(char* destination, const char* text, size_t n) {
  size_t i = 0;
  for (; i < n && text[i]; ++i) destination[i] = text[i];
  for (; i < n; ++i) destination[i] = ' ';
}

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

inline uint16_t ReadField(const uint8_t* base, Number16Field f) { return ReadBigEndian16(base + f.offset); }
inline uint32_t ReadField(const uint8_t* base, Number32Field f) { return ReadBigEndian32(base + f.offset); }
inline void WriteField(uint8_t* base, Number16Field f, uint16_t v) { WriteBigEndian16(base + f.offset, v); }
inline void WriteField(uint8_t* base, Number32Field f, uint32_t v) { WriteBigEndian32(base + f.offset, v); }
// A text field into a NUL-terminated text of width + 1 bytes, and a text into its field.
inline void ReadField(const uint8_t* base, TextField f, char* text) {
  CopyFixedText(text, reinterpret_cast<const char*>(base + f.offset), f.width);
}
inline void WriteField(uint8_t* base, TextField f, const char* text) { PadText(reinterpret_cast<char*>(base + f.offset), text, f.width); }

// The block type code of four raw type bytes (kBlockUnknown when not in the table).
uint8_t BlockKindOf(const char* type);
