// The fast Z5SF row steps against the bit-at-a-time reference: on the same pictures and the
// same payloads, sound or hostile, both must leave the same bytes, bit positions, rows, runs
// and overrun flags after every row step.
#include "codec/blocks/sf_codec.h"
#include "tests/codec/sf_reference.h"
#include "codec/container.h"
#include "codec/rows.h"
#include "codec/work_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Coder {
  void (*start)(CodecContext*);
  RowCoder row;
};
constexpr Coder kFastEncoder{startSfEncoding, encodeSfRow};
constexpr Coder kReferenceEncoder{startSfEncodingReference, encodeSfRowReference};
constexpr Coder kFastDecoder{startSfDecoding, decodeSfRow};
constexpr Coder kReferenceDecoder{startSfDecodingReference, decodeSfRowReference};

struct Picture {
  int32_t width;
  int32_t height;
  std::vector<PixelWord> pixels;   // top row first
};

size_t slotsFor(int32_t width) { return size_t(width) + kRowGuardBefore + kRowGuardAfter; }

// The save pipeline's part of a Z5SF block, as in state 7, behind a few bytes of header so
// the payload starts inside the image. The image starts tiny so that both writers grow it.
class EncoderRig {
 public:
  EncoderRig(MemoryHandle dib, int32_t width, int32_t height, uint16_t depth, const Coder& coder) {
    info_.depth = depth;
    ctx_.mode = kModeSave;
    ctx_.info.save = &info_;
    ctx_.picture = dib;
    ctx_.width = width;
    ctx_.height = height;
    ctx_.dataHandle = BlockAlloc(kHeaderBytes + 1);
    ctx_.data = static_cast<uint8_t*>(BlockLock(ctx_.dataHandle));
    ctx_.dataEnd = ctx_.data + BlockSize(ctx_.dataHandle);
    ctx_.bytePos = ctx_.data + kHeaderBytes;
    ctx_.bitMask = 0x80;
    EXPECT_TRUE(CreateWorkBuffers(&ctx_));
    PrepareSaveRows(&ctx_);
    coder.start(&ctx_);
    ctx_.rowCoder = coder.row;
  }
  ~EncoderRig() {
    FreeGlobalBlock(ctx_.dataHandle);
    FreeGlobalBlock(ctx_.workHandle);
    FreeGlobalBlock(ctx_.cacheHandle);
  }
  EncoderRig(const EncoderRig&) = delete;
  EncoderRig& operator=(const EncoderRig&) = delete;

  static constexpr size_t kHeaderBytes = 5;
  void step() { ctx_.rowCoder(&ctx_); }
  bool rowsLeft() const { return ctx_.rowsDone < ctx_.height; }
  // Every byte written so far, a partly written last byte included.
  std::vector<uint8_t> written() const {
    return std::vector<uint8_t>(ctx_.data, ctx_.bytePos + (ctx_.bitMask != 0x80 ? 1 : 0));
  }
  const CodecContext& ctx() const { return ctx_; }

 private:
  SaveInfo info_{};
  CodecContext ctx_{};
};

struct BlockPlace {
  int32_t canvasWidth, canvasHeight, x, y;
};

// The load pipeline's part of a Z5SF block: block bytes of exactly their length, zeroed rows.
class DecoderRig {
 public:
  DecoderRig(const std::vector<uint8_t>& payload, int32_t blockWidth, int32_t blockHeight, uint16_t depth,
             BlockPlace place, const Coder& coder) {
    header_.depth = depth;
    ctx_.mode = kModeLoad;
    ctx_.header = &header_;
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
  ~DecoderRig() {
    FreeGlobalBlock(ctx_.dataHandle);
    FreeGlobalBlock(ctx_.workHandle);
    FreeGlobalBlock(ctx_.cacheHandle);
    FreeGlobalBlock(ctx_.picture);
  }
  DecoderRig(const DecoderRig&) = delete;
  DecoderRig& operator=(const DecoderRig&) = delete;

  void step() { ctx_.rowCoder(&ctx_); }
  bool rowsLeft() const { return ctx_.rowsDone < ctx_.blockHeight; }
  std::vector<PixelWord> picture() const {
    std::vector<PixelWord> p(size_t(ctx_.width) * ctx_.height);
    for (int32_t y = 0; y < ctx_.height; ++y)
      GetDibRow(ctx_.picture, 0, uint32_t(y), &p[size_t(y) * ctx_.width], uint32_t(ctx_.width));
    return p;
  }
  const CodecContext& ctx() const { return ctx_; }

 private:
  HeaderRecord header_{};
  CodecContext ctx_{};
};

template <class T>
std::vector<T> areaOf(const T* area, size_t count) {
  return std::vector<T>(area, area + count);
}

// Steps both encoders row by row; after each step they must agree.
void EncodeBothWays(const Picture& pic, uint16_t depth, std::vector<uint8_t>* payload) {
  MemoryHandle dib = CreateDib(uint32_t(pic.width), uint32_t(pic.height), 24);
  for (int32_t y = 0; y < pic.height; ++y)
    SetDibRow(dib, 0, uint32_t(y), &pic.pixels[size_t(y) * pic.width], uint32_t(pic.width));
  // The picture outlives the rigs, whatever assertion returns early.
  struct Release {
    MemoryHandle h;
    ~Release() { FreeGlobalBlock(h); }
  } release{dib};
  EncoderRig fast(dib, pic.width, pic.height, depth, kFastEncoder);
  EncoderRig reference(dib, pic.width, pic.height, depth, kReferenceEncoder);
  size_t slots = slotsFor(pic.width);
  while (reference.rowsLeft()) {
    SCOPED_TRACE("after row " + std::to_string(reference.ctx().rowsDone));
    fast.step();
    reference.step();
    const CodecContext& f = fast.ctx();
    const CodecContext& r = reference.ctx();
    ASSERT_EQ(f.bitMask, r.bitMask);
    ASSERT_EQ(fast.written(), reference.written());
    ASSERT_EQ(f.sf.runLength, r.sf.runLength);
    ASSERT_EQ(f.sf.queueCount, r.sf.queueCount);
    ASSERT_EQ(areaOf(f.sf.chainQueue, size_t(f.sf.queueCount)), areaOf(r.sf.chainQueue, size_t(r.sf.queueCount)));
    ASSERT_EQ(areaOf(f.flagArea, 4 * slots), areaOf(r.flagArea, 4 * slots));
    ASSERT_EQ(f.imageFailed, r.imageFailed);
  }
  std::vector<uint8_t> written = reference.written();
  payload->assign(written.begin() + EncoderRig::kHeaderBytes, written.end());
}

// Steps both decoders to the block's last row, past an overrun too; after each step they must
// agree on the bit position, the overrun flag, the runs and every row of the row sets.
void DecodeBothWays(const std::vector<uint8_t>& payload, int32_t width, int32_t height, uint16_t depth, BlockPlace place) {
  DecoderRig fast(payload, width, height, depth, place, kFastDecoder);
  DecoderRig reference(payload, width, height, depth, place, kReferenceDecoder);
  size_t slots = slotsFor(place.canvasWidth);
  while (reference.rowsLeft()) {
    SCOPED_TRACE("after row " + std::to_string(reference.ctx().rowsDone));
    fast.step();
    reference.step();
    const CodecContext& f = fast.ctx();
    const CodecContext& r = reference.ctx();
    ASSERT_EQ(f.bytePos - f.data, r.bytePos - r.data);
    ASSERT_EQ(f.bitMask, r.bitMask);
    ASSERT_EQ(f.streamOverrun, r.streamOverrun);
    ASSERT_EQ(f.sf.runLength, r.sf.runLength);
    ASSERT_EQ(f.sf.escapeCount, r.sf.escapeCount);
    ASSERT_EQ(f.currentColour, r.currentColour);
    ASSERT_EQ(areaOf(f.flagArea, 4 * slots), areaOf(r.flagArea, 4 * slots));
    ASSERT_EQ(areaOf(f.pixelArea, 4 * slots), areaOf(r.pixelArea, 4 * slots));
  }
  EXPECT_EQ(fast.picture(), reference.picture());
}

BlockPlace Alone(int32_t width, int32_t height) { return {width, height, 0, 0}; }

// ---- Pictures -----------------------------------------------------------------------

using ColourOf = std::function<PixelWord(int32_t x, int32_t y, std::mt19937& rng)>;

Picture Make(int32_t width, int32_t height, const ColourOf& colour, unsigned seed = 5) {
  std::mt19937 rng(seed);
  Picture p{width, height, std::vector<PixelWord>(size_t(width) * height)};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) p.pixels[size_t(y) * width + x] = colour(x, y, rng);
  return p;
}

constexpr PixelWord kFour[] = {0x000000, 0xFFFFFF, 0x3366CC, 0x3366CD};
PixelWord Band(int32_t v) { return kFour[((v % 12 + 12) % 12) / 3]; }

struct PictureCase {
  const char* name;
  int32_t width, height;
  ColourOf colour;
};

const PictureCase kPictures[] = {
    {"noise", 53, 31, [](int32_t, int32_t, std::mt19937& rng) { return rng() & 0xFFFFFF; }},
    {"few colours", 70, 40, [](int32_t, int32_t, std::mt19937& rng) { return kFour[rng() % 4]; }},
    // Eighty colours of one red byte: every bucket index is hit, and the buckets wrap many times.
    {"one bucket, many colours", 90, 60,
     [](int32_t, int32_t, std::mt19937& rng) { return 0x120000u | (rng() % 80) * 0x0301u; }},
    {"stripes in every chain direction", 97, 80,
     [](int32_t x, int32_t y, std::mt19937&) {
       return y < 16 ? Band(x) : y < 32 ? Band(x - y) : y < 48 ? Band(x + y) : y < 64 ? Band(x - 2 * y) : Band(x + 2 * y);
     }},
    {"alternating columns: escapes", 70, 60, [](int32_t x, int32_t, std::mt19937&) { return x % 2 ? 0xF0F0F0u : 0x0F0F0Fu; }},
    // One run of 90000 pixels: a count with a 16-bit field.
    {"flat", 300, 300, [](int32_t, int32_t, std::mt19937&) { return 0x123456u; }},
    {"sparse dots", 211, 90, [](int32_t, int32_t, std::mt19937& rng) { return rng() % 997 == 0 ? 0xFF00FFu : 0u; }},
    {"smooth gradient with grain", 160, 120,
     [](int32_t x, int32_t y, std::mt19937& rng) {
       return (PixelWord(x + y) << 16 | PixelWord(2 * x) << 8 | PixelWord(y)) + (rng() % 3) * 0x010101u;
     }},
    {"runs broken by claimed edges", 131, 70,
     [](int32_t x, int32_t y, std::mt19937&) { return (x + y / 3) % 40 < 20 ? 0x204060u : 0x604020u; }},
    {"one row", 200, 1, [](int32_t, int32_t, std::mt19937& rng) { return kFour[rng() % 4]; }},
    {"one column", 1, 120, [](int32_t, int32_t, std::mt19937& rng) { return rng() & 0xFFFFFF; }},
    {"one pixel", 1, 1, [](int32_t, int32_t, std::mt19937&) { return 0xFF0000u; }},
};

TEST(SfPaths, EncodersAgreeAndDecodersAgree) {
  for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
    for (const PictureCase& c : kPictures) {
      SCOPED_TRACE(std::string(c.name) + " at depth " + std::to_string(depth));
      Picture p = Make(c.width, c.height, c.colour);
      std::vector<uint8_t> payload;
      EncodeBothWays(p, depth, &payload);
      DecodeBothWays(payload, c.width, c.height, depth, Alone(c.width, c.height));
    }
  }
}

// Every width from 1 to 70 puts the row ends and the flag words at every alignment.
TEST(SfPaths, EveryWidthUpToSeventy) {
  for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
    for (int32_t width = 1; width <= 70; ++width) {
      SCOPED_TRACE("width " + std::to_string(width) + " at depth " + std::to_string(depth));
      Picture p = Make(width, 5, [](int32_t x, int32_t y, std::mt19937& rng) {
        return rng() % 3 ? Band(x + y) : PixelWord(rng() & 0xFFFFFF);
      }, unsigned(width));
      std::vector<uint8_t> payload;
      EncodeBothWays(p, depth, &payload);
      DecodeBothWays(payload, width, 5, depth, Alone(width, 5));
    }
  }
}

// ---- Hostile payloads ---------------------------------------------------------------

// A payload cut at every byte: both readers run out at the same bit of the same row.
TEST(SfPaths, TruncatedPayloadsAgree) {
  for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
    Picture p = Make(37, 19, [](int32_t x, int32_t y, std::mt19937& rng) {
      return rng() % 5 ? Band(x - y) : PixelWord(rng() & 0xFFFFFF);
    });
    std::vector<uint8_t> full;
    EncodeBothWays(p, depth, &full);
    for (size_t cut = 0; cut < full.size(); ++cut) {
      SCOPED_TRACE("depth " + std::to_string(depth) + ", cut at " + std::to_string(cut) + " of " +
                   std::to_string(full.size()));
      DecodeBothWays(std::vector<uint8_t>(full.begin(), full.begin() + cut), 37, 19, depth, Alone(37, 19));
    }
  }
}

// Sound payloads with a few bits flipped: steps out of the block, counts of every length,
// escapes and cache entries never written all come up.
TEST(SfPaths, DamagedPayloadsAgree) {
  std::mt19937 rng(99);
  for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
    for (const PictureCase& c : kPictures) {
      if (c.width * c.height > 20000) continue;
      Picture p = Make(c.width, c.height, c.colour);
      std::vector<uint8_t> payload;
      EncodeBothWays(p, depth, &payload);
      for (int trial = 0; trial < 8; ++trial) {
        std::vector<uint8_t> damaged = payload;
        for (int flips = 1 + int(rng() % 3); flips > 0 && !damaged.empty(); --flips)
          damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
        SCOPED_TRACE(std::string(c.name) + " at depth " + std::to_string(depth) + ", trial " + std::to_string(trial));
        DecodeBothWays(damaged, c.width, c.height, depth, Alone(c.width, c.height));
      }
    }
  }
}

// Random bytes in blocks placed inside larger canvases and hanging over their edges, so that
// steps leave the block into row storage that belongs to the canvas.
TEST(SfPaths, RandomPayloadsAgree) {
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 300; ++trial) {
    int32_t width = 1 + int32_t(rng() % 90), height = 1 + int32_t(rng() % 20);
    BlockPlace place{width + int32_t(rng() % 4), 1 + int32_t(rng() % 24), int32_t(rng() % 6), int32_t(rng() % 6)};
    uint16_t depth = trial % 2 ? 24 : 15;
    std::vector<uint8_t> bytes(rng() % 400);
    // Some lean to one-bits (long counts, escapes, steps), some to zero-bits (literals).
    for (uint8_t& b : bytes) b = uint8_t(trial % 3 == 0 ? rng() | rng() : trial % 3 == 1 ? rng() & rng() : rng());
    SCOPED_TRACE("trial " + std::to_string(trial));
    DecodeBothWays(bytes, width, height, depth, place);
  }
}

// "0110 1" -> bytes, padded with 0 bits; spaces are for the reader.
std::vector<uint8_t> Bits(const std::string& text) {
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

std::string LongCount(unsigned k) { return std::string(k, '1') + " 0 " + std::string(k, '0') + " "; }

// Counts whose fields run past what one refill holds, escapes, and uniform bytes.
TEST(SfPaths, CraftedPayloadsAgree) {
  struct Case {
    std::string name;
    std::vector<uint8_t> payload;
  };
  std::vector<Case> cases;
  for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0xAA), uint8_t(0xC0)})
    for (size_t length : {size_t(0), size_t(3), size_t(64)})
      cases.push_back({"byte " + std::to_string(fill) + " times " + std::to_string(length), std::vector<uint8_t>(length, fill)});
  for (unsigned k = 20; k <= 31; ++k) {
    // First count, then a change pixel of a literal followed by another long count.
    cases.push_back({"first count of " + std::to_string(k) + " one-bits", Bits(LongCount(k) + "0 1010 1100 0011 1010 0101 1111 0")});
    cases.push_back({"count of " + std::to_string(k) + " one-bits after a change pixel",
                     Bits("0 0 1010 1100 0011 1010 0101 1111 0 " + LongCount(k) + "0 1 000011 11 0")});
  }
  // Ten one-bits, a 0 and ten 0-bits are the count 1023: an escape.
  cases.push_back({"escape first", Bits(LongCount(10) + "11 11 0 1011 1001 1010 1000")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeBothWays(c.payload, 40, 12, 24, Alone(40, 12));
    DecodeBothWays(c.payload, 40, 12, 15, Alone(40, 12));
  }
}

}  // namespace
