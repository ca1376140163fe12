#include "cli/bmp_writer.h"

#include "image/dib_layout.h"

namespace {
constexpr uint32_t kBmpFileHeaderSize = 14;
}

bool WriteBmp(FileHandle file, MemoryHandle picture, std::string* error) {
  LockedDib dib(picture);
  if (!dib.valid()) {
    *error = "the picture is damaged";
    return false;
  }
  uint32_t dataEnd = dib.layout.bitsOffset + dib.layout.bytesPerRow * dib.layout.height;
  uint8_t header[kBmpFileHeaderSize] = {'B', 'M'};
  WriteLe32(header + 2, kBmpFileHeaderSize + dataEnd);
  WriteLe32(header + 10, kBmpFileHeaderSize + dib.layout.bitsOffset);
  if (!FileWrite(file, header, sizeof header) || !FileWrite(file, dib.bytes, dataEnd)) {
    *error = "cannot write the file (disk full?)";
    return false;
  }
  return true;
}
