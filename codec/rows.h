// The row sets of a block: four rows each of flags, neighbour counts and pixels, each with
// one guard element before column 0 and three behind the last column.
#pragma once
#include "codec/context.h"

#include <cstring>

constexpr int32_t kRowGuardBefore = 1;
constexpr int32_t kRowGuardAfter = 3;

// Save side: the flag of a change pixel that no chain step has claimed yet.
constexpr int8_t kChangeFlag = 1;
// Column offset in the next row of chain step n (1 to 5); n = 0 is no step. Both block
// codings number their steps alike.
constexpr int32_t kChainStepOffsets[6] = {0, 0, -1, +1, -2, +2};

// Points the row pointers of all three sets at their slots for a canvas of `width`.
void PointRows(CodecContext* ctx);
void RotatePixelRows(CodecContext* ctx);
void RotateFlagRows(CodecContext* ctx);
void RotateNeighbourRows(CodecContext* ctx);

// Save side: picture row y into pixel row k (rows outside the picture are not read),
// masked to 5 bits a channel at depth 15.
void ReadPictureRow(CodecContext* ctx, int k, int32_t y);
// Save side: change flags of pixel row k into flag row j.
void MarkChanges(CodecContext* ctx, int j, int k);

// Load side, after a row is decoded: the row into the picture at the block's place, the
// window one row on, and the row that comes into view without claims or counts. Inline, as
// the decoders measurably lose speed with a call here.
inline void EndDecodedRow(CodecContext* ctx, int32_t columns) {
  if (columns > 0)
    SetDibRow(ctx->picture, static_cast<uint32_t>(ctx->blockX), static_cast<uint32_t>(ctx->blockY + ctx->rowsDone),
              ctx->pixelRows[1], static_cast<uint32_t>(columns));
  ++ctx->rowsDone;
  RotatePixelRows(ctx);
  RotateFlagRows(ctx);
  if (columns > 0) std::memset(ctx->flagRows[2], 0, static_cast<size_t>(columns));
  // Only Z5SS counts neighbours: a Z5SF block leaves those rows untouched, all 0.
  if (ctx->blockKind != kBlockZ5SS) return;
  RotateNeighbourRows(ctx);
  if (columns > 0) std::memset(ctx->neighbourRows[2], 0, static_cast<size_t>(columns));
}
// Save side, after a row is coded: the window one row on, the picture row that comes into
// view read with its change flags, and (Z5SS) its neighbour counts cleared.
void EndEncodedRow(CodecContext* ctx);

// Save side: the row window before a pass: cache zeroed, zero row above, picture rows 0 to 2
// in rows 1 to 3 with their change flags, neighbour rows zeroed, the row cursor at the start.
void PrepareSaveRows(CodecContext* ctx);
