/*
 * Moves a run forward one state at a time. StepCodec picks the handler for the run's mode and
 * state, and the handler itself sets the state that follows, so a handler that leaves the state
 * alone is simply called again. RunCodec repeats this until kStateDone, either in a plain loop or
 * in turns with the thread's message queue.
 */
#include "codec/driver.h"

#include "codec/load_pipeline.h"
#include "codec/save_pipeline.h"
#include "platform/message_queue.h"
#include "platform/ticks.h"

namespace {
using Handler = void (*)(CodecContext*);

// Indexed by state number; null entries do nothing.
constexpr Handler kLoadHandlers[kStateDone + 1] = {
    /* 0 */ LoadOpen,       /* 1 */ nullptr,         /* 2 */ LoadCreateBuffers, /* 3 */ LoadCheckDepth,
    /* 4 */ LoadNextBlock,  /* 5 */ nullptr,         /* 6 */ nullptr,           /* 7 */ nullptr,
    /* 8 */ nullptr,        /* 9 */ nullptr,         /* 10 */ nullptr,          /* 11 */ LoadStartBlock,
    /* 12 */ LoadDecodeRow, /* 13 */ LoadFinish,     /* 14 */ nullptr,
};

constexpr Handler kSaveHandlers[kStateDone + 1] = {
    /* 0 */ SaveTakePicture,    /* 1 */ SaveWriteFile,     /* 2 */ SaveCreateBuffers, /* 3 */ SaveFileHeader,
    /* 4 */ nullptr,            /* 5 */ SaveBlockHeader,   /* 6 */ SaveEndBlock,      /* 7 */ SavePrepareRows,
    /* 8 */ SaveFirstPass,      /* 9 */ SaveBetweenPasses, /* 10 */ SaveSecondPass,   /* 11 */ nullptr,
    /* 12 */ nullptr,           /* 13 */ SaveFinish,       /* 14 */ nullptr,
};

void finishAfterQuit(CodecContext* ctx) {
  // Once the work is over (the file written, the picture complete, or a failure found) only
  // the clean-up is left, and a quit does not undo the outcome.
  if (ctx->state != kStateFinish) {
    ctx->result = kResultQuit;
    ctx->state = kStateFinish;
  }
  // The finishing state must run even while paused.
  ctx->paused = 0;
  while (ctx->state != kStateDone) StepCodec(ctx);
}
}

void StepCodec(CodecContext* ctx) {
  // kStateDone passes this check because the tables have an entry for it, a null one; a higher
  // state would index past their end.
  if (!ctx || ctx->paused || ctx->state > kStateDone) return;
  const Handler* table = ctx->mode == kModeLoad ? kLoadHandlers : kSaveHandlers;
  if (Handler handler = table[ctx->state]) handler(ctx);
}

void RunCodec(CodecContext* ctx) {
  uint32_t pauseMessage = RegisterMessageName("ZAG5PAUSE");
  if (ctx->flags & kFlagSynchronous) {
    while (ctx->state != kStateDone) StepCodec(ctx);
    return;
  }
  for (;;) {
    QueueMessage msg;
    if (TakeMessage(&msg)) {
      if (msg.message == kQuitMessage) {
        finishAfterQuit(ctx);
        // The quit message was taken off the queue above, so it is posted again with the same exit
        // code once the run has ended.
        PostQuit(static_cast<int>(msg.wParam));
        return;
      }
      if (pauseMessage != 0 && msg.message == pauseMessage)
        ctx->paused = !ctx->paused;
      else
        DispatchQueuedMessage(msg);
      continue;
    }
    if (ctx->paused) {
      WaitForMessage(50);
      continue;
    }
    uint32_t tick = TickCount();
    // Short steps share one tick before the queue is looked at again, while a step that outlasts
    // the tick runs alone.
    do {
      StepCodec(ctx);
      if (ctx->state == kStateDone) return;
    } while (TickCount() == tick);
  }
}
