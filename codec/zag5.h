/* The codec library's public interface, for C and C++: the load and save entry points (from
 * and to files or memory), their records, the flag word, the progress callback, the result
 * codes with their messages, the header and block directory of a file, and the packed DIB
 * pictures with the memory blocks that hold them (declared by their own layers' headers,
 * which it includes). Installed as <zag5/zag5.h> beside those headers; they need nothing but
 * the C library's <stddef.h> and <stdint.h>. */
#ifndef ZAG5_ZAG5_H
#define ZAG5_ZAG5_H

#include <stddef.h>
#include <stdint.h>

/* The picture and platform layers' share of the interface: memory blocks and packed DIBs. */
#include "image/pictures.h"
#include "platform/blocks.h"

typedef void (*ProgressCallback)(uint16_t first, uint16_t second, uint16_t third, uint16_t fourth);

#ifdef __cplusplus
enum ResultCode : int16_t {
#else
enum ResultCode {
#endif
  kResultOk = 1,
  kResultBadArguments = 2,
  kResultQuit = 3,
  kResultNoMemory = 4,
  kResultOpenFailed = 5,
  kResultBadData = 6,
  kResultUnsupported = 7
};

#ifdef __cplusplus
constexpr uint16_t kFlagSynchronous = 0x8000;
constexpr uint16_t kFlagMustBeClear = 0x4000;
constexpr int kLibraryVersion = 96;
#else
enum { kFlagSynchronous = 0x8000, kFlagMustBeClear = 0x4000, kLibraryVersion = 96 };
#endif

#pragma pack(push, 1)
typedef struct LoadInfo {
  uint32_t size;
  int16_t result;
  MemoryHandle picture;
  uint32_t reserved1;
  uint32_t reserved2;
  char artist[19];
  char subtitle[9];
  char title[31];
  char saver[31];
  uint16_t number;
  uint32_t timeStamp;
  uint16_t depth;
  uint16_t aspectX;
  uint16_t aspectY;
  uint16_t width;
  uint16_t height;
  MemoryHandle comment;
} LoadInfo;

typedef struct SaveInfo {
  uint32_t reserved;
  MemoryHandle picture;
  char artist[19];
  char title[31];
  uint16_t number;
  uint16_t depth;
  uint16_t aspectX;
  uint16_t aspectY;
  char* comment;
  char blockType[5];
  uint16_t blockX;
  uint16_t blockY;
  uint32_t blockFlag;
  uint32_t blockValue;
} SaveInfo;
#pragma pack(pop)

#if defined(_WIN32) && !defined(_WIN64)
#ifdef __cplusplus
static_assert(sizeof(LoadInfo) == 128, "LoadInfo is a 128-byte record in the 32-bit build");
#else
_Static_assert(sizeof(LoadInfo) == 128, "LoadInfo is a 128-byte record in the 32-bit build");
#endif
#endif

/* File names are UTF-8 paths of any length. Header texts are code page 932 (Shift-JIS). */
ZAG5_API int16_t LoadPicture(const char* fileName, LoadInfo* info, uint16_t flags, ProgressCallback progress);
ZAG5_API int16_t SavePicture(const char* fileName, const SaveInfo* info, uint16_t flags, ProgressCallback progress);
ZAG5_API int LibraryVersion(void);

/* A load of the file image in `bytes`, which stay the caller's; everything else as LoadPicture.
 * A null `bytes` with a non-zero `length` is refused with kResultBadArguments. */
ZAG5_API int16_t LoadPictureFromMemory(const void* bytes, size_t length, LoadInfo* info, uint16_t flags,
                                       ProgressCallback progress);
/* A save into a new memory block instead of a file. `subtitle` is the header's subtitle, at most
 * 8 bytes of code page 932 (null: empty); a longer one is refused with kResultBadArguments.
 * On kResultOk `*image` holds the file image, `*length` bytes of it, and belongs to the caller
 * (FreeGlobalBlock); otherwise `*image` is null and `*length` 0. */
ZAG5_API int16_t SavePictureToMemory(const char* subtitle, const SaveInfo* info, uint16_t flags,
                                     ProgressCallback progress, MemoryHandle* image, size_t* length);

/* The texts of the result codes, UTF-8; entry 0 and unknown codes give "". */
ZAG5_API const char* LoadMessage(int code);
ZAG5_API const char* SaveMessage(int code);

/* The name SavePicture writes for `path`: its extension replaced by ".Z5". `out` gets at most
 * `outSize` bytes with the NUL; strlen(path) + 4 bytes always suffice. A buffer too small for
 * the whole name, or a null `path`, gets the empty string; a null `out` or a zero `outSize`
 * gets nothing. */
ZAG5_API void SavedFileName(const char* path, char* out, size_t outSize);

/* The header and block directory of a ZAG5 file, read without decoding any block. */
typedef struct BlockEntry {
  uint32_t position;   /* file offset of the entry's type field */
  char blockType[5];
  uint32_t length;
  uint16_t blockFlag;
  uint16_t blockWidth;
  uint16_t blockHeight;
  uint16_t blockX;
  uint16_t blockY;
  uint32_t blockValue;
  uint32_t reserved;
} BlockEntry;

typedef struct HeaderRecord {
  uint32_t headerOffset;   /* 0, or 128 for a file with a prefix */
  char magic[5];
  char artist[19];
  char subtitle[9];
  char title[31];
  char saver[31];
  uint8_t headerByte;
  uint16_t headerFlags;
  uint16_t number;
  uint32_t timeStamp;
  uint16_t depth;
  uint16_t aspectX;
  uint16_t aspectY;
  uint16_t width;
  uint16_t height;
  uint32_t headerWord;
  MemoryHandle palette;   /* header flag bit 0: kind byte, 16-bit count (host order), entries */
  MemoryHandle comment;   /* the comment text and its NUL, or null when empty */
  uint8_t directoryCut;   /* non-zero when the directory could not grow in memory and was cut short */
  int16_t blockCount;
  BlockEntry blocks[1];   /* blockCount + 1 entries; the last is where the directory ended */
} HeaderRecord;

/* The HeaderRecord of a ZAG5 file in an unlocked block (BlockLock it to read), or null when
 * the file cannot be opened or holds no ZAG5 header. Release it with FreeHeaderRecord. */
ZAG5_API MemoryHandle ReadHeaderRecord(const char* fileName);
ZAG5_API MemoryHandle ReadHeaderRecordFromMemory(const void* bytes, size_t length);
/* Releases a HeaderRecord with its palette and comment blocks; null is ignored. */
ZAG5_API void FreeHeaderRecord(MemoryHandle record);

#endif
