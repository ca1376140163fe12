// Loads that pick their own Z5SS row steps, and one-block files around a given payload: the
// rig of the tests that hold the row paths against the reference.
#pragma once

#include "codec/context.h"
#include "codec/driver.h"
#include "codec/run.h"
#include "tests/support/test_files.h"

#include <string>
#include <vector>

// The pixels of a load whose row steps are `rowCoder`, or nothing when it fails.
inline std::vector<PixelWord> LoadWithRowCoder(const Bytes& file, RowCoder rowCoder) {
  ScratchDir dir;
  std::string path = dir.path("loaded.z5");
  WriteFileBytes(path, file);
  LoadInfo info{};
  CodecContext* ctx = CreateLoadContext(path.c_str(), &info, kFlagSynchronous, nullptr);
  while (ctx->state != kStateDone) {
    StepCodec(ctx);
    if (ctx->state == kLoadDecodeRow) ctx->rowCoder = rowCoder;
  }
  ReleaseContext(ctx);
  std::vector<PixelWord> pixels = info.picture ? PicturePixels(info.picture) : std::vector<PixelWord>{};
  FreeGlobalBlock(info.picture);
  FreeGlobalBlock(info.comment);
  return pixels;
}

// The file of one Z5SS block of the picture's size holding this payload.
inline Bytes WithSsPayload(const PictureCase& c, uint16_t depth, const Bytes& payload) {
  FileLayout layout;
  layout.depth = depth;
  layout.width = uint16_t(c.width);
  layout.height = uint16_t(c.height);
  BlockLayout block;
  block.type = "Z5SS";
  block.width = uint16_t(c.width);
  block.height = uint16_t(c.height);
  block.payload = payload;
  layout.blocks.push_back(block);
  return BuildZag5File(layout);
}
