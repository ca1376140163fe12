// The cooperative driver and the state dispatcher of a run.
#pragma once
#include "codec/context.h"
#include "codec/run_states.h"

void RunCodec(CodecContext* ctx);
void StepCodec(CodecContext* ctx);
