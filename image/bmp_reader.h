// Reading Windows BMP files into pictures.
#pragma once
#include "image/dib.h"

// The viewer's image object; only `handle` is read after ReadBmpFile.
struct DibImage {
  MemoryHandle handle = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 0;
  uint32_t bitsOffset = 0;
  uint32_t bytesPerRow = 0;
};

// -1 when the file cannot be opened, otherwise 0; `handle` holds the picture or stays null.
int ReadBmpFile(DibImage* image, const char* path);
// LoadBmpHandle, the picture of a BMP file, is declared in the public header.
