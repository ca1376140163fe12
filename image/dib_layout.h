// The checked geometry of a packed picture, shared by every operation that touches its bytes.
#pragma once
#include "image/dib.h"
#include "platform/memory.h"

#include <cstddef>
#include <cstdint>

// Little-endian field access; a packed picture need not be aligned for its header fields.
inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void WriteLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Offsets of the info header fields.
enum : uint32_t {
  kBiSize = 0,
  kBiWidth = 4,
  kBiHeight = 8,
  kBiPlanes = 12,
  kBiBitCount = 14,
  kBiCompression = 16,
  kBiSizeImage = 20,
  kBiClrUsed = 32,
};

struct DibLayout {
  uint32_t width;
  uint32_t height;
  uint16_t bitCount;
  uint32_t tableEntries;
  uint32_t tableOffset;
  uint32_t bitsOffset;
  uint32_t bytesPerRow;
};

// 64-bit forms of the geometry rules, so a caller can tell a size that does not fit 32 bits.
inline uint64_t DibBytesPerRow64(uint64_t width, uint64_t bitCount) {
  return (width * bitCount + 31) / 32 * 4;
}

// C linkage, so that ZAG5.DLL exports these under their plain names.
extern "C" {
// True when the bytes hold an uncompressed bottom-up picture whose header, colour table and
// rows all lie inside `size` bytes; only then is `layout` filled.
bool ReadDibLayout(const uint8_t* bytes, size_t size, DibLayout* layout);

// The colour index of pixel x in a row of a 1-, 4- or 8-bit picture.
inline uint32_t DibIndexAt(const uint8_t* row, uint32_t x, uint16_t bitCount) {
  switch (bitCount) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1u;
    case 4: return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0Fu;
    default: return row[x];
  }
}

// An even ramp from black to white, for a new indexed picture that gets no table from a display.
void FillGreyColourTable(uint8_t* table, uint32_t entries);
}

// A locked picture whose layout has been checked against its block; unlocks when it goes.
// `bytes` stays null when the block does not hold a sound picture.
struct LockedDib {
  MemoryHandle handle = nullptr;
  uint8_t* bytes = nullptr;
  DibLayout layout{};

  explicit LockedDib(MemoryHandle h) {
    if (!h) return;
    uint8_t* p = static_cast<uint8_t*>(BlockLock(h));
    if (!p) return;
    handle = h;
    if (ReadDibLayout(p, BlockSize(h), &layout)) bytes = p;
  }
  ~LockedDib() {
    if (handle) BlockUnlock(handle);
  }
  LockedDib(const LockedDib&) = delete;
  LockedDib& operator=(const LockedDib&) = delete;

  bool valid() const { return bytes != nullptr; }
  // Row y counted from the top; the caller has checked y < height.
  uint8_t* row(uint32_t y) const {
    return bytes + layout.bitsOffset + size_t(layout.height - 1 - y) * layout.bytesPerRow;
  }
};
