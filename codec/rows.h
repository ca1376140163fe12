// The row sets of a block: four rows each of flags, neighbour counts and pixels, each with
// one guard element before column 0 and three behind the last column.
#pragma once
#include "codec/context.h"

constexpr int32_t kRowGuardBefore = 1;
constexpr int32_t kRowGuardAfter = 3;

// Points the row pointers of all three sets at their slots for a canvas of `width`.
void PointRows(CodecContext* ctx);
void RotatePixelRows(CodecContext* ctx);
void RotateFlagRows(CodecContext* ctx);
void RotateNeighbourRows(CodecContext* ctx);

// Save side: picture row y into pixel row k (rows outside the picture are not read),
// masked to 5 bits a channel at depth 15.
void LoadPictureRow(CodecContext* ctx, int k, int32_t y);
// Save side: change flags of pixel row k into flag row j.
void MarkChanges(CodecContext* ctx, int j, int k);

// Save side: the row window before a pass: cache zeroed, zero row above, picture rows 0 to 2
// in rows 1 to 3 with their change flags, neighbour rows zeroed, the row cursor at the start.
void PrepareSaveRows(CodecContext* ctx);
