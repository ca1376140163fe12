/*
 * Loads a picture by looking at its first eight bytes and handing it to the matching decoder. A
 * PNG's result is taken over with its metadata; a BMP is opened again by path, checked for size
 * and widened to 24 bits when needed. The output is filled in only on success, and the picture
 * handle in it is then the caller's to free.
 */
#include "cli/picture_input.h"

#include "cli/file_problems.h"
#include "cli/picture_convert.h"
#include "codec/zag5.h"
#include "image/dib.h"
#include "platform/files.h"
#ifdef ZAG5_CLI_PNG
#include "cli/png_io.h"
#endif

#include <cstring>

namespace {
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kLargestSide = 65535;

bool readBmp(const std::string& path, PictureInput* input, std::string* error) {
  MemoryHandle picture = LoadBmpHandle(path.c_str());
  if (!picture) {
    *error = "cannot read the BMP file: it is damaged or of a kind this reader does not know";
    return false;
  }
  DibInfo info;
  GetDibInfo(picture, &info);
  // Checked before widening, so an oversized picture never costs a second copy.
  if (info.width > int32_t(kLargestSide) || info.height > int32_t(kLargestSide)) {
    *error = "the picture is " + std::to_string(info.width) + " x " + std::to_string(info.height) +
             " pixels; a ZAG5 file holds at most 65535 x 65535";
    FreeGlobalBlock(picture);
    return false;
  }
  if (info.bitCount != 24) {
    MemoryHandle wide = WidenTo24Bits(picture);
    FreeGlobalBlock(picture);
    if (!wide) {
      *error = "not enough memory to widen the picture to 24 bits";
      return false;
    }
    picture = wide;
  }
  input->picture = picture;
  return true;
}
}

bool ReadPictureFile(const std::string& path, PictureInput* input, std::string* error) {
  if (!CanOpen(path, error)) return false;
  uint8_t start[8] = {};
  FileHandle file = FileOpenRead(path.c_str());
  if (!file) {
    *error = "cannot be opened";
    return false;
  }
  size_t got = FileRead(file, start, sizeof start);
  // A file shorter than eight bytes cannot pass as PNG, but two bytes are enough to go on to the
  // BMP reader.
  bool png = got == sizeof start && std::memcmp(start, kPngSignature, sizeof start) == 0;
  bool bmp = got >= 2 && start[0] == 'B' && start[1] == 'M';
  if (png) {
#ifdef ZAG5_CLI_PNG
    // The signature has already been consumed, so the decoder is started again from byte 0.
    FileSeek(file, 0);
    PngInput decoded;
    bool ok = ReadPng(file, &decoded, error);
    FileClose(file);
    if (!ok) return false;
    input->picture = decoded.picture;
    input->meta = decoded.meta;
    input->flattened = decoded.flattened;
    return true;
#else
    FileClose(file);
    *error = "this build of z5 reads BMP only, not PNG";
    return false;
#endif
  }
  FileClose(file);
  if (bmp) return readBmp(path, input, error);
  *error = "not a PNG or BMP file";
  return false;
}
