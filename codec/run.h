// Making and releasing the context of one run; the entry points are built from these, and
// tests use them to step a run state by state.
#pragma once
#include "codec/context.h"

// A new load or save context in state 0, or null when its memory cannot be had. The save
// context holds the library's own copies of the SaveInfo and its comment.
CodecContext* CreateLoadContext(const char* fileName, LoadInfo* info, uint16_t flags, ProgressCallback progress);
CodecContext* CreateSaveContext(const char* fileName, const SaveInfo* info, uint16_t flags, ProgressCallback progress);
// Releases a context made above and returns the run's result.
int16_t ReleaseContext(CodecContext* ctx);
