// PNG files through libpng.
#pragma once
#include "cli/picture_meta.h"
#include "platform/files.h"
#include "platform/memory.h"

#include <string>

struct PngInput {
  MemoryHandle picture = nullptr;   // 24 bits
  PictureMeta meta;
  bool flattened = false;           // some pixels were not opaque
  uint32_t width = 0, height = 0;
};

// Reads any PNG that libpng reads: palette, grey and 16-bit pictures are widened to 8 bits
// per channel, and transparency is flattened onto black.
bool ReadPng(FileHandle file, PngInput* input, std::string* error);
// The lowest effort that keeps photographs and graphics alike within a few per mille of
// libpng's size; 4 and 5 are faster but up to a fifth larger on graphics.
constexpr int kDefaultPngLevel = 6;

struct PngOutput {
  int level = kDefaultPngLevel;   // zlib's effort, 0 (stored) to 9
  unsigned threads = 1;           // for compressing the image data
};

// Writes an 8-bit RGB PNG with the pixel aspect in pHYs and the texts in Author, Title,
// Comment and Creation Time.
bool WritePng(FileHandle file, MemoryHandle picture, const PictureMeta& meta, const PngOutput& output,
              std::string* error);
