/*
 * Keeps the window of rows that the block codings work in and moves it down the picture row by
 * row. PointRows lays the four rows of each set over one flat area, and the rotations then swap
 * pointers instead of copying elements. When saving, PrepareSaveRows fills the window before a
 * pass and EndEncodedRow moves it on after each row. Pixel row 1 is the row in hand and row 0 the
 * one above it, while flag row 0 belongs to pixel row 1, so flag indexes run one lower.
 */
#include "codec/rows.h"

#include "codec/work_buffer.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
int32_t rowStride(const CodecContext* ctx) { return ctx->width + kRowGuardBefore + kRowGuardAfter; }
}

void PointRows(CodecContext* ctx) {
  int32_t stride = rowStride(ctx);
  for (int k = 0; k < 4; ++k) {
    // With a width of 100 the stride is 104, so column 0 of row 2 is element 2 * 104 + 1 = 209.
    // Index -1 and the three past the last column stay inside the row's own slots.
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

// Only rows 0 to 2 take turns. The old row 0 returns as row 2 with its old flags, which the caller
// must overwrite.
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

void ReadPictureRow(CodecContext* ctx, int k, int32_t y) {
  PixelWord* row = ctx->pixelRows[k];
  if (y >= 0 && y < ctx->height)
    GetDibRow(ctx->picture, 0, static_cast<uint32_t>(y), row, static_cast<uint32_t>(ctx->width));
  // At depth 15 the low three bits of each channel go, so that MarkChanges sees no change between
  // pixels that differ only there: 0x0B and 0x0D both become 0x08.
  if (ctx->depth != 15) return;
  int32_t x = 0;
#if defined(__SSE2__)
  // Both passes of an encoder load every row: four pixels at a time.
  const __m128i fiveBits = _mm_set1_epi32(0xF8F8F8);
  for (; x + 4 <= ctx->width; x += 4) {
    __m128i* at = reinterpret_cast<__m128i*>(row + x);
    _mm_storeu_si128(at, _mm_and_si128(_mm_loadu_si128(at), fiveBits));
  }
#endif
  for (; x < ctx->width; ++x) row[x] &= 0xF8F8F8u;
}

// A pixel's predecessor is always the pixel before it: where the walk keeps its old
// predecessor, the two are equal.
void MarkChanges(CodecContext* ctx, int j, int k) {
  const PixelWord* row = ctx->pixelRows[k];
  int8_t* flags = ctx->flagRows[j];
  int32_t width = ctx->width;
  // Column 0 follows the last pixel of the row above, so k must be at least 1 and pixel row k - 1
  // must already be loaded.
  if (width > 0) flags[0] = row[0] != ctx->pixelRows[k - 1][width - 1] ? kChangeFlag : 0;
  int32_t x = 1;
#if defined(__SSE2__)
  // Four pixels at a time against the four before them; an equal pair compares to -1,
  // which packs down to a byte and turns the change flag into 0.
  static_assert(kChangeFlag == 1, "a change adds 1 to a compare of -1 or 0");
  const __m128i ones = _mm_set1_epi8(1);
  for (; x + 4 <= width; x += 4) {
    __m128i same = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1)));
    __m128i words = _mm_packs_epi32(same, same);
    __m128i bytes = _mm_packs_epi16(words, words);
    int32_t four = _mm_cvtsi128_si32(_mm_add_epi8(bytes, ones));
    std::memcpy(flags + x, &four, 4);
  }
#endif
  for (; x < width; ++x) flags[x] = row[x] != row[x - 1] ? kChangeFlag : 0;
  flags[width] = 0;
}

void EndEncodedRow(CodecContext* ctx) {
  ++ctx->rowsDone;
  RotatePixelRows(ctx);
  // rowsDone is already counted up: after the first row it is 1, rows 1 and 2 hold picture rows 1
  // and 2, and row 3 takes picture row 3. MarkChanges needs this row and the one before it in
  // place.
  ReadPictureRow(ctx, 3, ctx->rowsDone + 2);
  RotateFlagRows(ctx);
  MarkChanges(ctx, 2, 3);
  if (ctx->blockKind != kBlockZ5SS) return;
  RotateNeighbourRows(ctx);
  std::memset(ctx->neighbourRows[2], 0, static_cast<size_t>(ctx->width));
}

void PrepareSaveRows(CodecContext* ctx) {
  std::memset(ctx->colourCache, 0, kColourCacheBytes);
  PointRows(ctx);
  // The row above the picture is all 0, so a first pixel of 0 is no change and any other value is
  // one.
  std::memset(ctx->pixelRows[0] - kRowGuardBefore, 0, (static_cast<size_t>(ctx->width) + kRowGuardBefore) * sizeof(PixelWord));
  for (int k = 1; k <= 3; ++k) ReadPictureRow(ctx, k, k - 1);
  for (int j = 0; j <= 2; ++j) MarkChanges(ctx, j, j + 1);
  for (int j = 0; j <= 2; ++j) std::memset(ctx->neighbourRows[j], 0, static_cast<size_t>(ctx->width));
  ctx->rowsDone = 0;
  ctx->currentColour = 0;
}
