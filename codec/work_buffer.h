// The work buffer of a run: its tables and row sets, each at a place of its own. The layout
// is worked out in one function, so that every size, alignment and slack is seen together.
#pragma once
#include "codec/context.h"

#include <cstddef>

// The colour cache is a block of its own: Z5SF's 256 buckets of 64 entries, or Z5SS's 512
// buckets of 32.
constexpr size_t kColourCacheBytes = 65536;

// A place in the work buffer. `slack` is how far past its end its readers may look; those
// bytes belong to the buffer and stay 0.
struct WorkPlace {
  size_t offset;   // from the first 64-byte boundary of the buffer
  size_t bytes;
  size_t slack;
};

struct WorkLayout {
  WorkPlace zeroCounts;          // save: 128 decision counters
  WorkPlace oneCounts;           // save: 128 decision counters
  WorkPlace zeroProbabilities;   // 128 values
  // 16384 values. The counting pass of a save keeps its tallies here: the table is built
  // only from the finished counts.
  WorkPlace splitTable;
  WorkPlace chainQueue;          // save: the Z5SF encoder's waiting chain steps
  WorkPlace zeroRuns;            // the ZeroRunTables, 64-byte aligned
  // The row sets: four rows each of width + guard elements. A flat stretch reads 16 flags
  // and 16 counts from any column, 12 bytes past the guards of a row.
  WorkPlace flagArea;
  WorkPlace neighbourArea;
  WorkPlace pixelArea;
  size_t bytes;                  // to allocate: all places, their slack and the alignment spare
};

// The layout for a run of `mode` on a canvas `width` pixels wide.
WorkLayout PlanWorkBuffer(CodecMode mode, int32_t width);
// The work buffer and the colour cache for the run's mode and canvas width, locked, with
// the context's pointers placed; false when either block cannot be had.
bool CreateWorkBuffers(CodecContext* ctx);
// Points the context's tables and row areas at their places in its locked work buffer;
// the places a mode has no use for stay null.
void PlaceWorkBuffer(CodecContext* ctx, const WorkLayout& layout);
