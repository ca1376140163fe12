// A stand-in for ZAG5.DLL that reports another version, so that a test can see the viewer
// refuse to start with it. It exports the same names as the library, so that the viewer still
// loads it; none but LibraryVersion does any work.
#include "codec/zag5.h"
#include "image/bmp_reader.h"
#include "image/dib_gdi.h"
#include "image/dib.h"
#include "image/display_palette.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/memory.h"

// Loading and saving fail at once with an ordinary result code and leave the caller's structures
// untouched.
int16_t LoadPicture(const char*, LoadInfo*, uint16_t, ProgressCallback) { return kResultBadArguments; }
int16_t SavePicture(const char*, const SaveInfo*, uint16_t, ProgressCallback) { return kResultBadArguments; }
// One less than the constant in the headers, so it goes on differing from it when that constant
// changes.
int LibraryVersion() { return kLibraryVersion - 1; }
int16_t LoadPictureFromMemory(const void*, size_t, LoadInfo*, uint16_t, ProgressCallback) { return kResultBadArguments; }
int16_t SavePictureToMemory(const char*, const SaveInfo*, uint16_t, ProgressCallback, MemoryHandle*, size_t*) {
  return kResultBadArguments;
}
// An empty string and not null, so that a caller can print the result as it is.
const char* LoadMessage(int) { return ""; }
const char* SaveMessage(int) { return ""; }
// The name comes out empty, and the NUL is written only if the buffer has room for it.
void SavedFileName(const char*, char* out, size_t outSize) {
  if (out && outSize > 0) out[0] = '\0';
}
MemoryHandle ReadHeaderRecord(const char*) { return nullptr; }
MemoryHandle ReadHeaderRecordFromMemory(const void*, size_t) { return nullptr; }
void FreeHeaderRecord(MemoryHandle) {}

uint32_t DibBytesPerRow(uint32_t, uint32_t) { return 0; }
// The caller gets its own handle back with every other member zero, so a loop over the rows or
// columns runs no times.
void GetDibInfo(MemoryHandle handle, DibInfo* info) { *info = DibInfo{handle, 0, 0, 0, 0, 0}; }
MemoryHandle CreateDib(uint32_t, uint32_t, uint16_t) { return nullptr; }
uint32_t GetDibPixel(MemoryHandle, uint32_t, uint32_t) { return 0; }
void SetDibRow(MemoryHandle, uint32_t, uint32_t, const PixelWord*, uint32_t) {}
void GetDibRow(MemoryHandle, uint32_t, uint32_t, PixelWord*, uint32_t) {}
MemoryHandle LoadBmpHandle(const char*) { return nullptr; }
void SetPictureMemoryLimit(uint64_t) {}
// The limit reads as zero whatever was set, since the setter drops its value.
uint64_t PictureMemoryLimit() { return 0; }

void* BlockLock(MemoryHandle) { return nullptr; }
unsigned BlockUnlock(MemoryHandle) { return 0; }
size_t BlockSize(MemoryHandle) { return 0; }
void FreeGlobalBlock(MemoryHandle) {}
MemoryHandle BlockAlloc(size_t) { return nullptr; }

// The null picture comes with a reason for callers that pass a result pointer; the pointer may be
// null.
MemoryHandle ReadPackedDib(const void*, size_t, PackedDibResult* result) {
  if (result) *result = PackedDibResult::kMalformed;
  return nullptr;
}
MemoryHandle WidenTo24Bits(MemoryHandle) { return nullptr; }
HBITMAP CreateDibBitmap(MemoryHandle, HDC) { return nullptr; }
DisplayPalette CreateDisplayPalette(MemoryHandle, void*) { return nullptr; }
// Decoding fails but still reports one byte used, so a loop that advances by this count moves on
// and comes to an end.
bool DecodeUtf8(const unsigned char*, size_t, uint32_t*, size_t* used) {
  *used = 1;
  return false;
}
// Each code point becomes a single question mark, and the returned length matches the one byte
// written.
size_t EncodeUtf8(uint32_t, unsigned char out[4]) {
  out[0] = '?';
  return 1;
}
bool CodePointToCp932(uint32_t, uint8_t[2], size_t*) { return false; }
// As in DecodeUtf8, one byte counts as used although nothing was converted.
bool Cp932ToCodePoint(const uint8_t*, size_t, uint32_t*, size_t* used) {
  *used = 1;
  return false;
}

bool FileIsProtected(const char*) { return false; }

long LiveBlockCount() { return 0; }
// Failing an allocation on request has no meaning here: BlockAlloc returns null every time, which
// also keeps the live count at zero.
void FailNthAllocation(long) {}
