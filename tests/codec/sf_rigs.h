// The one way the codec tests set up a context for Z5SF row steps, as the load and save
// pipelines do, so that a test can step a coder row by row and look at its bytes, bit
// position and rows: an encoder over a picture, a decoder over a payload.
#pragma once
#include "codec/blocks/sf_codec.h"
#include "codec/container.h"
#include "codec/rows.h"
#include "codec/work_buffer.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// "0110 1" -> bytes, padded with 0 bits; spaces are for the reader.
inline std::vector<uint8_t> Bits(const std::string& text) {
  std::vector<uint8_t> out;
  int n = 0;
  for (char c : text) {
    if (c == ' ') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= uint8_t(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

// A coding's start and row step: the library's, or the bit-at-a-time reference's.
struct SfCoder {
  void (*start)(CodecContext*);
  RowCoder row;
};
inline constexpr SfCoder kSfEncoder{startSfEncoding, encodeSfRow};
inline constexpr SfCoder kSfDecoder{startSfDecoding, decodeSfRow};

// Where a block lies on its canvas; all zero: the canvas is the block.
struct BlockPlace {
  int32_t canvasWidth, canvasHeight, x, y;
};

// The save pipeline's part of a Z5SF block, as in state 7, behind `headerBytes` of header so
// the payload may start inside the image. The image starts one byte past them, so that the
// writer has to grow it.
class SfEncoderRig {
 public:
  SfEncoderRig(MemoryHandle dib, int32_t width, int32_t height, uint16_t depth, const SfCoder& coder = kSfEncoder,
               size_t headerBytes = 0)
      : headerBytes_(headerBytes) {
    info_.depth = depth;
    ctx_.mode = kModeSave;
    ctx_.info.save = &info_;
    ctx_.depth = depth;
    ctx_.picture = dib;
    ctx_.width = width;
    ctx_.height = height;
    ctx_.dataHandle = BlockAlloc(headerBytes + 1);
    ctx_.data = static_cast<uint8_t*>(BlockLock(ctx_.dataHandle));
    ctx_.dataEnd = ctx_.data + BlockSize(ctx_.dataHandle);
    ctx_.bytePos = ctx_.data + headerBytes;
    ctx_.bitMask = 0x80;
    EXPECT_TRUE(CreateWorkBuffers(&ctx_));
    PrepareSaveRows(&ctx_);
    coder.start(&ctx_);
    ctx_.rowCoder = coder.row;
  }
  ~SfEncoderRig() {
    FreeGlobalBlock(ctx_.dataHandle);
    FreeGlobalBlock(ctx_.workHandle);
    FreeGlobalBlock(ctx_.cacheHandle);
  }
  SfEncoderRig(const SfEncoderRig&) = delete;
  SfEncoderRig& operator=(const SfEncoderRig&) = delete;

  void step() { ctx_.rowCoder(&ctx_); }
  bool rowsLeft() const { return ctx_.rowsDone < ctx_.height; }
  void run() {
    while (rowsLeft()) step();
  }
  // Every payload byte written so far, a partly written last byte included.
  std::vector<uint8_t> written() const {
    return std::vector<uint8_t>(ctx_.data + headerBytes_, ctx_.bytePos + (ctx_.bitMask != 0x80 ? 1 : 0));
  }
  // The payload bits written so far.
  uint64_t bitsWritten() const {
    uint64_t bits = uint64_t(ctx_.bytePos - (ctx_.data + headerBytes_)) * 8;
    for (uint8_t m = 0x80; m != ctx_.bitMask; m >>= 1) ++bits;
    return bits;
  }
  const CodecContext& ctx() const { return ctx_; }

 private:
  size_t headerBytes_;
  SaveInfo info_{};
  CodecContext ctx_{};
};

// The load pipeline's part of a Z5SF block: block bytes of exactly their length, zeroed rows
// and cache, one row step at a time.
class SfDecoderRig {
 public:
  SfDecoderRig(const std::vector<uint8_t>& payload, int32_t blockWidth, int32_t blockHeight, uint16_t depth,
               BlockPlace place = {0, 0, 0, 0}, const SfCoder& coder = kSfDecoder) {
    if (place.canvasWidth == 0) place = {blockWidth, blockHeight, 0, 0};
    header_.depth = depth;
    ctx_.mode = kModeLoad;
    ctx_.header = &header_;
    ctx_.depth = depth;
    ctx_.width = place.canvasWidth;
    ctx_.height = place.canvasHeight;
    ctx_.picture = CreateDib(uint32_t(place.canvasWidth), uint32_t(place.canvasHeight), 24);
    EXPECT_TRUE(CreateWorkBuffers(&ctx_));
    PointRows(&ctx_);
    ctx_.blockKind = kBlockZ5SF;
    ctx_.blockWidth = blockWidth;
    ctx_.blockHeight = blockHeight;
    ctx_.blockX = place.x;
    ctx_.blockY = place.y;
    ctx_.dataHandle = BlockAlloc(kBlockHeaderSize + payload.size());
    ctx_.data = static_cast<uint8_t*>(BlockLock(ctx_.dataHandle));
    if (!payload.empty()) std::memcpy(ctx_.data + kBlockHeaderSize, payload.data(), payload.size());
    ctx_.dataEnd = ctx_.data + kBlockHeaderSize + payload.size();
    ctx_.bytePos = ctx_.data + kBlockHeaderSize;
    ctx_.bitMask = 0x80;
    coder.start(&ctx_);
    ctx_.rowCoder = coder.row;
  }
  ~SfDecoderRig() {
    FreeGlobalBlock(ctx_.dataHandle);
    FreeGlobalBlock(ctx_.workHandle);
    FreeGlobalBlock(ctx_.cacheHandle);
    FreeGlobalBlock(ctx_.picture);
  }
  SfDecoderRig(const SfDecoderRig&) = delete;
  SfDecoderRig& operator=(const SfDecoderRig&) = delete;

  void step() { ctx_.rowCoder(&ctx_); }
  // Rows of the block still to decode, and those of them that lie on the canvas.
  bool blockRowsLeft() const { return ctx_.rowsDone < ctx_.blockHeight; }
  bool rowsLeft() const { return blockRowsLeft() && ctx_.blockY + ctx_.rowsDone < ctx_.height; }
  // As the load pipeline runs a block; `pastOverrun` goes on where the pipeline would stop.
  void run(bool pastOverrun = false) {
    while (rowsLeft() && (pastOverrun || !ctx_.streamOverrun)) step();
  }
  Picture picture() const { return PictureOf(ctx_.picture); }
  uint64_t bitsRead() const {
    uint64_t bits = uint64_t(ctx_.bytePos - (ctx_.data + kBlockHeaderSize)) * 8;
    for (uint8_t m = 0x80; m != ctx_.bitMask; m >>= 1) ++bits;
    return bits;
  }
  CodecContext& ctx() { return ctx_; }
  const CodecContext& ctx() const { return ctx_; }

 private:
  HeaderRecord header_{};
  CodecContext ctx_{};
};
