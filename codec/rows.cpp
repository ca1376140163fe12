#include "codec/rows.h"

#include <cstring>

namespace {
int32_t rowStride(const CodecContext* ctx) { return ctx->width + kRowGuardBefore + kRowGuardAfter; }
}

void PointRows(CodecContext* ctx) {
  int32_t stride = rowStride(ctx);
  for (int k = 0; k < 4; ++k) {
    ctx->flagRows[k] = reinterpret_cast<int8_t*>(ctx->flagArea) + k * stride + kRowGuardBefore;
    ctx->neighbourRows[k] = ctx->neighbourArea + k * stride + kRowGuardBefore;
    ctx->pixelRows[k] = ctx->pixelArea + k * stride + kRowGuardBefore;
  }
}

void RotatePixelRows(CodecContext* ctx) {
  PixelWord* oldAbove = ctx->pixelRows[0];
  ctx->pixelRows[0] = ctx->pixelRows[1];
  ctx->pixelRows[1] = ctx->pixelRows[2];
  ctx->pixelRows[2] = ctx->pixelRows[3];
  ctx->pixelRows[3] = oldAbove;
}

void RotateFlagRows(CodecContext* ctx) {
  int8_t* oldCurrent = ctx->flagRows[0];
  ctx->flagRows[0] = ctx->flagRows[1];
  ctx->flagRows[1] = ctx->flagRows[2];
  ctx->flagRows[2] = oldCurrent;
}

void RotateNeighbourRows(CodecContext* ctx) {
  uint8_t* oldCurrent = ctx->neighbourRows[0];
  ctx->neighbourRows[0] = ctx->neighbourRows[1];
  ctx->neighbourRows[1] = ctx->neighbourRows[2];
  ctx->neighbourRows[2] = oldCurrent;
}

void LoadPictureRow(CodecContext* ctx, int k, int32_t y) {
  PixelWord* row = ctx->pixelRows[k];
  if (y >= 0 && y < ctx->height)
    GetDibRow(ctx->picture, 0, static_cast<uint32_t>(y), row, static_cast<uint32_t>(ctx->width));
  if (RunDepth(ctx) == 15)
    for (int32_t x = 0; x < ctx->width; ++x) row[x] &= 0xF8F8F8u;
}

void MarkChanges(CodecContext* ctx, int j, int k) {
  const PixelWord* row = ctx->pixelRows[k];
  int8_t* flags = ctx->flagRows[j];
  int32_t width = ctx->width;
  PixelWord previous = ctx->pixelRows[k - 1][width - 1];
  for (int32_t x = 0; x < width; ++x) {
    PixelWord pixel = row[x];
    flags[x] = pixel != previous ? 1 : 0;
    previous = pixel;
  }
  flags[width] = 0;
}

void PrepareSaveRows(CodecContext* ctx) {
  std::memset(ctx->colourCache, 0, 65536);
  PointRows(ctx);
  std::memset(ctx->pixelRows[0] - kRowGuardBefore, 0, (static_cast<size_t>(ctx->width) + kRowGuardBefore) * sizeof(PixelWord));
  for (int k = 1; k <= 3; ++k) LoadPictureRow(ctx, k, k - 1);
  for (int j = 0; j <= 2; ++j) MarkChanges(ctx, j, j + 1);
  for (int j = 0; j <= 2; ++j) std::memset(ctx->neighbourRows[j], 0, static_cast<size_t>(ctx->width));
  ctx->column = 0;
  ctx->rowsDone = 0;
  ctx->currentColour = 0;
}
