// The Z5SS block decoder.
#pragma once
#include "codec/context.h"

void startSsDecoding(CodecContext* ctx);
void decodeSsRow(CodecContext* ctx);

// The row steps a process decodes with: the fastest this processor runs (kBest, the start),
// or one named, so that tests can hold each to the reference. kAvx2 needs AVX2, LZCNT,
// POPCNT and BMI2 at run time and an x86-64 build; kVector is the build's SSE2 (on
// WebAssembly, SIMD128) search, or the scalar one where the build has no vectors.
enum class SsRowPath { kBest, kScalar, kVector, kAvx2 };
// False, and nothing changed, where the path cannot run here.
bool selectSsRowPath(SsRowPath path);
SsRowPath selectedSsRowPath();
