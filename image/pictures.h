/* Packed DIB pictures as the library's callers use them, for C and C++: their geometry, pixel
 * access, the BMP reader and the memory limit every picture reader keeps to. Installed as
 * <zag5/image/pictures.h>; image/dib.h declares the rest of the layer. */
#ifndef ZAG5_PICTURES_H
#define ZAG5_PICTURES_H

#include <stddef.h>
#include <stdint.h>

#include "../platform/blocks.h"

/* 0x00RRGGBB: blue in bits 0-7, green in 8-15, red in 16-23. */
typedef uint32_t PixelWord;

#ifdef __cplusplus
constexpr uint64_t kDefaultPictureMemoryLimit = uint64_t(1) << 30;
constexpr uint32_t kDibHeaderSize = 40;
#else
enum { kDibHeaderSize = 40 };
#define kDefaultPictureMemoryLimit ((uint64_t)1 << 30)
#endif

/* Packed DIB pictures: a 40-byte info header, a colour table for 8 bits or fewer, then the
 * rows bottom-up, each padded to 4 bytes. Row numbers count from the top. */
typedef struct DibInfo {
  MemoryHandle handle;
  int32_t width;
  int32_t height;
  uint16_t bitCount;
  uint32_t bitsOffset;
  uint32_t bytesPerRow;
} DibInfo;

/* A row that does not fit 32 bits gives 0. */
ZAG5_API uint32_t DibBytesPerRow(uint32_t width, uint32_t bitCount);
/* A block whose header does not describe an uncompressed picture that fits inside it reads as
 * an empty picture: every field but `handle` zero. */
ZAG5_API void GetDibInfo(MemoryHandle handle, DibInfo* info);
/* A new zero-filled picture, or null. */
ZAG5_API MemoryHandle CreateDib(uint32_t width, uint32_t height, uint16_t bitCount);
ZAG5_API uint32_t GetDibPixel(MemoryHandle handle, uint32_t x, uint32_t y);
ZAG5_API void SetDibRow(MemoryHandle handle, uint32_t x, uint32_t y, const PixelWord* pixels, uint32_t count);
ZAG5_API void GetDibRow(MemoryHandle handle, uint32_t x, uint32_t y, PixelWord* pixels, uint32_t count);
/* The picture of a Windows BMP file, owned by the caller, or null. */
ZAG5_API MemoryHandle LoadBmpHandle(const char* path);

/* The most memory a load may take for its picture, in bytes, for every run of the process
 * (kDefaultPictureMemoryLimit, 1 GiB, until set); a file whose canvas needs more ends with
 * kResultNoMemory before the picture is made. The BMP reader keeps to the same limit. */
ZAG5_API void SetPictureMemoryLimit(uint64_t bytes);
ZAG5_API uint64_t PictureMemoryLimit(void);

#endif
