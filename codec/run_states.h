// The states of a run, which the driver dispatches and the pipelines' steps move between, and
// how a step ends the run.
#pragma once
#include "codec/context.h"

// Load states; the normal flow is 0 -> 3 -> 2 -> 4 -> (11 -> 12...)* -> 13 -> 14.
enum LoadState : uint8_t {
  kLoadOpen = 0,
  kLoadCreateBuffers = 2,
  kLoadCheckDepth = 3,
  kLoadNextBlock = 4,
  kLoadStartBlock = 11,
  kLoadDecodeRow = 12,
};

// Save states; the normal flow is 0 -> 2 -> 3 -> 5 -> 7 -> 8... -> 9 -> 10... -> 6 -> 1 -> 13 -> 14.
enum SaveState : uint8_t {
  kSaveTakePicture = 0,
  kSaveWriteFile = 1,
  kSaveCreateBuffers = 2,
  kSaveFileHeader = 3,
  kSaveBlockHeader = 5,
  kSaveEndBlock = 6,
  kSavePrepareRows = 7,
  kSaveFirstPass = 8,
  kSaveBetweenPasses = 9,
  kSaveSecondPass = 10,
};

constexpr uint8_t kStateFinish = 13;
constexpr uint8_t kStateDone = 14;

// Ends the run with a result: the finishing state comes next.
inline void FailRun(CodecContext* ctx, int16_t result) {
  ctx->result = result;
  ctx->state = kStateFinish;
}
