// The library's entry points: check the call, make the run's context, run it, release it.
#include "codec/driver.h"
#include "codec/run.h"
#include "codec/zag5.h"

#include <cstring>

namespace {
// Any single bit of kFlagMustBeClear refuses the call; nothing has been allocated by then and info
// is left untouched.
bool refused(const char* fileName, const void* info, uint16_t flags) {
  return !fileName || !info || (flags & kFlagMustBeClear);
}
}

int16_t LoadPicture(const char* fileName, LoadInfo* info, uint16_t flags, ProgressCallback progress) {
  if (refused(fileName, info, flags)) return kResultBadArguments;
  CodecContext* ctx = CreateLoadContext(fileName, info, flags, progress);
  if (!ctx) {
    // Without a context no run reaches LoadFinish, so the record gets its failure form here: all
    // zero except size and result, which repeats the return value.
    std::memset(info, 0, sizeof *info);
    info->size = 128;
    info->result = kResultNoMemory;
    return kResultNoMemory;
  }
  RunCodec(ctx);
  return ReleaseContext(ctx);
}

int16_t SavePicture(const char* fileName, const SaveInfo* info, uint16_t flags, ProgressCallback progress) {
  if (refused(fileName, info, flags)) return kResultBadArguments;
  CodecContext* ctx = CreateSaveContext(fileName, info, flags, progress);
  // The SaveInfo is const, so the return value alone reports this failure.
  if (!ctx) return kResultNoMemory;
  RunCodec(ctx);
  return ReleaseContext(ctx);
}

int LibraryVersion() { return kLibraryVersion; }
