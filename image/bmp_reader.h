// Reading Windows BMP files, and packed pictures made by other programs, into pictures.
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

// C linkage, so that ZAG5.DLL exports these under their plain names.
extern "C" {
// -1 when the file cannot be opened, otherwise 0; `handle` holds the picture or stays null.
int ReadBmpFile(DibImage* image, const char* path);
// LoadBmpHandle, the picture of a BMP file, is declared in the public header.
enum class PackedDibResult { kOk, kMalformed, kNoMemory };

// A packed picture as other programs hand one over (a BMP file without its file header: any
// info header version, masked pixels, rows top-down, run-length data) read by the same rules
// as a BMP file into a new picture of the plain form, owned by the caller. Null when the bytes
// are not a picture that fits inside them, or when memory or the picture limit runs out;
// `result`, if given, says which.
MemoryHandle ReadPackedDib(const void* bytes, size_t size, PackedDibResult* result);
}
