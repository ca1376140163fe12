/*
 * Connects the benchmark's packed RGB pictures to the codec library: it builds a 24-bit picture
 * from them, saves and loads it through files, and compares the result pixel by pixel. Saving and
 * counting share one way of filling the save settings, so the decisions counted belong to the same
 * kind of save that is timed. Counting steps the codec by hand instead of letting it run to the
 * end.
 */
#include "bench/z5_runs.h"

#include "codec/driver.h"
#include "codec/run.h"
#include "codec/zag5.h"
#include "image/dib.h"

#include <cstring>
#include <filesystem>
#include <vector>

MemoryHandle MakeZ5Picture(const BenchPicture& picture) {
  MemoryHandle dib = CreateDib(static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height), 24);
  if (!dib) return nullptr;
  std::vector<PixelWord> row(static_cast<size_t>(picture.width));
  for (int y = 0; y < picture.height; ++y) {
    // Rows are found by pixel count times 3, as the benchmark's rows carry no padding. Each pixel
    // becomes one word with red on top: bytes 1, 2, 3 make 0x010203.
    const uint8_t* src = &picture.rgb[static_cast<size_t>(y) * picture.width * 3];
    for (int x = 0; x < picture.width; ++x)
      row[static_cast<size_t>(x)] = (PixelWord(src[3 * x]) << 16) | (PixelWord(src[3 * x + 1]) << 8) | src[3 * x + 2];
    SetDibRow(dib, 0, static_cast<uint32_t>(y), row.data(), static_cast<uint32_t>(picture.width));
  }
  return dib;
}

namespace {
SaveInfo saveInfoFor(MemoryHandle picture, const char* blockType, uint16_t depth) {
  SaveInfo info{};
  info.picture = picture;
  info.depth = depth;
  info.aspectX = info.aspectY = 1;
  // Copies four letters and the terminating zero, so blockType must have at least 5 readable
  // bytes.
  std::memcpy(info.blockType, blockType, 5);
  return info;
}
}

uint64_t SaveZ5(MemoryHandle picture, const std::string& path, const char* blockType, uint16_t depth) {
  SaveInfo info = saveInfoFor(picture, blockType, depth);
  if (SavePicture(path.c_str(), &info, kFlagSynchronous, nullptr) != kResultOk) return 0;
  std::error_code error;
  return std::filesystem::file_size(path, error);
}

MemoryHandle LoadZ5(const std::string& path) {
  LoadInfo info;
  if (LoadPicture(path.c_str(), &info, kFlagSynchronous, nullptr) != kResultOk) return nullptr;
  // The caller receives just the picture, so the comment block has to be released here.
  FreeGlobalBlock(info.comment);
  return info.picture;
}

bool SamePixels(MemoryHandle loaded, const BenchPicture& picture, uint16_t depth) {
  DibInfo info;
  GetDibInfo(loaded, &info);
  if (info.width != picture.width || info.height != picture.height) return false;
  // At depth 15 the low 3 bits of each channel are lost, so the source is masked before comparing:
  // 0x336699 is expected back as 0x306098. The loaded pixels are not masked, so their low bits
  // must be zero.
  PixelWord mask = depth == 15 ? 0xF8F8F8u : 0xFFFFFFu;
  std::vector<PixelWord> row(static_cast<size_t>(picture.width));
  for (int y = 0; y < picture.height; ++y) {
    GetDibRow(loaded, 0, static_cast<uint32_t>(y), row.data(), static_cast<uint32_t>(picture.width));
    const uint8_t* src = &picture.rgb[static_cast<size_t>(y) * picture.width * 3];
    for (int x = 0; x < picture.width; ++x) {
      PixelWord expected = ((PixelWord(src[3 * x]) << 16) | (PixelWord(src[3 * x + 1]) << 8) | src[3 * x + 2]) & mask;
      if (row[static_cast<size_t>(x)] != expected) return false;
    }
  }
  return true;
}

uint64_t CountZ5ssDecisions(MemoryHandle picture, const std::string& path, uint16_t depth) {
  SaveInfo info = saveInfoFor(picture, "Z5SS", depth);
  CodecContext* ctx = CreateSaveContext(path.c_str(), &info, kFlagSynchronous, nullptr);
  if (!ctx) return 0;
  // The counting pass ends in the state between the passes; its counters hold every decision.
  while (ctx->state != kSaveBetweenPasses && ctx->state != kStateDone) StepCodec(ctx);
  uint64_t decisions = 0;
  // Each of the 128 entries has one counter for zeros and one for ones; together they give the
  // number of decisions. If the save ended before reaching this state, the result stays 0.
  if (ctx->state == kSaveBetweenPasses)
    for (int i = 0; i < 128; ++i) decisions += uint64_t(ctx->ss.zeroCounts[i]) + ctx->ss.oneCounts[i];
  // Sends the save to its finishing state with a quit result instead of into the next pass. It
  // must still be stepped until done before the context is released.
  ctx->state = kStateFinish;
  ctx->result = kResultQuit;
  while (ctx->state != kStateDone) StepCodec(ctx);
  ReleaseContext(ctx);
  return decisions;
}
