/*
 * Writes a BMP by putting a 14-byte file header in front of the picture's memory block, which is
 * written unchanged.
 */
#include "cli/bmp_writer.h"

#include "codec/zag5.h"

namespace {
constexpr uint32_t kBmpFileHeaderSize = 14;

// BMP fields are little-endian; shifting gives that order on any host.
void writeLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
}

bool WriteBmp(FileHandle file, MemoryHandle picture, std::string* error) {
  DibInfo dib;
  GetDibInfo(picture, &dib);
  if (dib.bitCount == 0) {
    *error = "the picture is damaged";
    return false;
  }
  uint32_t dataEnd = dib.bitsOffset + dib.bytesPerRow * uint32_t(dib.height);
  uint8_t header[kBmpFileHeaderSize] = {'B', 'M'};
  writeLe32(header + 2, kBmpFileHeaderSize + dataEnd);
  // The picture's offset counts from its own block, so the file header is added: 40 becomes 54.
  writeLe32(header + 10, kBmpFileHeaderSize + dib.bitsOffset);
  const uint8_t* bytes = static_cast<const uint8_t*>(BlockLock(picture));
  bool written = FileWrite(file, header, sizeof header) && FileWrite(file, bytes, dataEnd);
  BlockUnlock(picture);
  if (!written) {
    *error = "cannot write the file (disk full?)";
    return false;
  }
  return true;
}
