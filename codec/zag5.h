// The codec library's public interface: the three entry points, their records, the flag
// word, the progress callback and the result codes with their messages.
#pragma once
#include "image/picture_limit.h"
#include "platform/memory.h"

#include <cstdint>

#if defined(_WIN32) && defined(ZAG5_BUILDING_DLL)
#define ZAG5_API extern "C" __declspec(dllexport)
#else
#define ZAG5_API extern "C"
#endif

enum ResultCode : int16_t {
  kResultOk = 1,
  kResultBadArguments = 2,
  kResultQuit = 3,
  kResultNoMemory = 4,
  kResultOpenFailed = 5,
  kResultBadData = 6,
  kResultUnsupported = 7,
};

constexpr uint16_t kFlagSynchronous = 0x8000;
constexpr uint16_t kFlagMustBeClear = 0x4000;
constexpr int kLibraryVersion = 96;

using ProgressCallback = void (*)(uint16_t first, uint16_t second, uint16_t third, uint16_t fourth);

#pragma pack(push, 1)
struct LoadInfo {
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
};

struct SaveInfo {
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
};
#pragma pack(pop)

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(LoadInfo) == 128, "LoadInfo is a 128-byte record in the 32-bit build");
#endif

// File names are UTF-8 paths of any length.
ZAG5_API int16_t LoadPicture(const char* fileName, LoadInfo* info, uint16_t flags, ProgressCallback progress);
ZAG5_API int16_t SavePicture(const char* fileName, const SaveInfo* info, uint16_t flags, ProgressCallback progress);
ZAG5_API int LibraryVersion();

// The most memory a load may take for its picture, in bytes, for every run of the process
// (kDefaultPictureMemoryLimit, 1 GiB, until set); a file whose canvas needs more ends with
// kResultNoMemory before the picture is made. The BMP reader keeps to the same limit.
ZAG5_API void SetPictureMemoryLimit(uint64_t bytes);
ZAG5_API uint64_t PictureMemoryLimit();

// The texts of the result codes, UTF-8; entry 0 and unknown codes give "".
const char* LoadMessage(int code);
const char* SaveMessage(int code);
