// The state handlers of a save.
#pragma once
#include "codec/context.h"

// Each handler does one step and picks the next through ctx->state, normally in the order declared
// here; the pass handlers repeat, one row per call.
void SaveTakePicture(CodecContext* ctx);
void SaveCreateBuffers(CodecContext* ctx);
void SaveFileHeader(CodecContext* ctx);
void SaveBlockHeader(CodecContext* ctx);
void SavePrepareRows(CodecContext* ctx);
void SaveFirstPass(CodecContext* ctx);
void SaveBetweenPasses(CodecContext* ctx);
void SaveSecondPass(CodecContext* ctx);
void SaveEndBlock(CodecContext* ctx);
void SaveWriteFile(CodecContext* ctx);
void SaveFinish(CodecContext* ctx);
