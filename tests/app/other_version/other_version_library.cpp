// A stand-in for ZAG5.DLL that reports another version, so that a test can see the viewer
// refuse to start with it. It exports the same names; none but LibraryVersion does any work.
#include "codec/zag5.h"

int16_t LoadPicture(const char*, LoadInfo*, uint16_t, ProgressCallback) { return kResultBadArguments; }
int16_t SavePicture(const char*, const SaveInfo*, uint16_t, ProgressCallback) { return kResultBadArguments; }
int LibraryVersion() { return kLibraryVersion - 1; }
void SetPictureMemoryLimit(uint64_t) {}
uint64_t PictureMemoryLimit() { return 0; }
int16_t LoadPictureFromMemory(const void*, size_t, LoadInfo*, uint16_t, ProgressCallback) { return kResultBadArguments; }
int16_t SavePictureToMemory(const char*, const SaveInfo*, uint16_t, ProgressCallback, MemoryHandle*, size_t*) {
  return kResultBadArguments;
}
const char* LoadMessage(int) { return ""; }
const char* SaveMessage(int) { return ""; }
void SavedFileName(const char*, char* out, size_t outSize) {
  if (outSize > 0) out[0] = '\0';
}
MemoryHandle ReadHeaderRecord(const char*) { return nullptr; }
MemoryHandle ReadHeaderRecordFromMemory(const void*, size_t) { return nullptr; }
void FreeHeaderRecord(MemoryHandle) {}
