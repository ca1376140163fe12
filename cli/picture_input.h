// Reading the pictures that encode takes: PNG and BMP, told apart by their first bytes.
#pragma once
#include "cli/picture_meta.h"
#include "platform/memory.h"

#include <string>

struct PictureInput {
  MemoryHandle picture = nullptr;   // 24 bits
  PictureMeta meta;                 // what a PNG carries; nothing for BMP
  bool flattened = false;           // transparent pixels were laid onto black
};

// False with a plain-English `error`.
bool ReadPictureFile(const std::string& path, PictureInput* input, std::string* error);
