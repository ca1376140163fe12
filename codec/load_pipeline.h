// The state handlers of a load.
#pragma once
#include "codec/context.h"

// StepCodec calls these by state number; each sets the state that follows or keeps its own.
void LoadOpen(CodecContext* ctx);
void LoadCheckDepth(CodecContext* ctx);
void LoadCreateBuffers(CodecContext* ctx);
void LoadNextBlock(CodecContext* ctx);
void LoadStartBlock(CodecContext* ctx);
void LoadDecodeRow(CodecContext* ctx);
void LoadFinish(CodecContext* ctx);
