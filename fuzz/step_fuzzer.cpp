// A load stepped one state at a time, with a quit or a pause arriving at a chosen step. The
// run stepped by hand and left undisturbed gives the same result and picture as a whole load;
// a quit ends it with 3 and nothing handed over (unless only the clean-up was left), and is
// posted again with its exit code; two pauses in a row change nothing; a quit while paused
// still ends the run.
//
// Input: an action byte (low two bits: 0 quit, 1 pause twice, 2 pause then quit, 3 none),
// a step byte (the steps run by hand before the action), then the file's bytes.
#include "codec/driver.h"
#include "codec/run.h"
#include "codec/zag5.h"
#include "fuzz/fuzz_support.h"
#include "image/dib.h"
#include "platform/memory.h"
#include "platform/message_queue.h"

#include <cstring>
#include <vector>

namespace {
enum Action : uint8_t { kQuit, kPauseTwice, kPauseThenQuit, kNone };

// A picture's bytes, so that two runs can be compared.
std::vector<uint8_t> bytesOf(MemoryHandle handle) {
  if (!handle) return {};
  const uint8_t* p = static_cast<const uint8_t*>(BlockLock(handle));
  std::vector<uint8_t> bytes(p, p + BlockSize(handle));
  BlockUnlock(handle);
  return bytes;
}

struct Outcome {
  int16_t result;
  std::vector<uint8_t> picture, comment;
};

Outcome takeOutcome(int16_t result, LoadInfo& info) {
  FUZZ_REQUIRE(info.result == result);
  if (result != kResultOk) FUZZ_REQUIRE(!info.picture && !info.comment);
  Outcome o{result, bytesOf(info.picture), bytesOf(info.comment)};
  FreeGlobalBlock(info.picture);
  FreeGlobalBlock(info.comment);
  return o;
}

std::vector<QueueMessage> drainQueue() {
  std::vector<QueueMessage> taken;
  QueueMessage msg;
  while (TakeMessage(&msg)) taken.push_back(msg);
  return taken;
}

bool known(uint8_t state) {
  switch (state) {
    case kLoadOpen: case kLoadCreateBuffers: case kLoadCheckDepth: case kLoadNextBlock:
    case kLoadStartBlock: case kLoadDecodeRow: case kStateFinish: case kStateDone:
      return true;
  }
  return false;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFile file("step", ".z5");
  static const uint32_t pauseMessage = RegisterMessageName("ZAG5PAUSE");
  if (size < 2) return 0;
  Action action = Action(data[0] & 3);
  unsigned stepsBefore = data[1];
  SetPictureMemoryLimit(64u << 10);
  fuzz::WriteScratch(file.path, data + 2, size - 2);
  drainQueue();
  long live = LiveBlockCount();

  LoadInfo whole;
  Outcome expected = takeOutcome(LoadPicture(file.path.c_str(), &whole, kFlagSynchronous, nullptr), whole);

  LoadInfo info;
  CodecContext* ctx = CreateLoadContext(file.path.c_str(), &info, 0, nullptr);
  FUZZ_REQUIRE(ctx);
  for (unsigned i = 0; i < stepsBefore && ctx->state != kStateDone; ++i) {
    StepCodec(ctx);
    FUZZ_REQUIRE(known(ctx->state));
  }
  uint8_t stateAtAction = ctx->state;
  const int exitCode = 7 + stepsBefore;
  bool quits = action == kQuit || action == kPauseThenQuit;
  if (action == kPauseTwice || action == kPauseThenQuit) {
    FUZZ_REQUIRE(PostToOwnThread(pauseMessage, 0, 0));
    if (action == kPauseTwice) FUZZ_REQUIRE(PostToOwnThread(pauseMessage, 0, 0));
  }
  if (quits) PostQuit(exitCode);
  if (action == kPauseThenQuit && ctx->state != kStateDone) {
    // While paused, a step does nothing.
    ctx->paused = 1;
    StepCodec(ctx);
    FUZZ_REQUIRE(ctx->state == stateAtAction);
    ctx->paused = 0;
  }
  if (ctx->state != kStateDone) RunCodec(ctx);
  FUZZ_REQUIRE(ctx->state == kStateDone);
  Outcome got = takeOutcome(ReleaseContext(ctx), info);

  std::vector<QueueMessage> left = drainQueue();
  bool ranToTheQuit = quits && stateAtAction != kStateDone;
  if (stateAtAction == kStateDone) {
    // A run that had ended never looked at the queue.
    size_t posted = size_t(quits) + (action == kPauseTwice ? 2 : action == kPauseThenQuit ? 1 : 0);
    FUZZ_REQUIRE(left.size() == posted);
  } else if (quits) {
    FUZZ_REQUIRE(left.size() == 1 && left[0].message == kQuitMessage && left[0].wParam == uintptr_t(exitCode));
  } else {
    FUZZ_REQUIRE(left.empty());
  }
  if (ranToTheQuit && stateAtAction != kStateFinish) {
    FUZZ_REQUIRE(got.result == kResultQuit && got.picture.empty() && got.comment.empty());
  } else {
    FUZZ_REQUIRE(got.result == expected.result && got.picture == expected.picture && got.comment == expected.comment);
  }
  FUZZ_REQUIRE(LiveBlockCount() == live);
  return 0;
}
