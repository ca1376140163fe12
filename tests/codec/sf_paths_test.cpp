// The fast Z5SF row steps against the bit-at-a-time reference: on the same pictures and the
// same payloads, sound or hostile, both must leave the same bytes, bit positions, rows, runs
// and overrun flags after every row step.
#include "tests/codec/sf_reference.h"
#include "tests/codec/sf_rigs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr SfCoder kReferenceEncoder{startSfEncodingReference, encodeSfRowReference};
constexpr SfCoder kReferenceDecoder{startSfDecodingReference, decodeSfRowReference};

size_t slotsFor(int32_t width) { return size_t(width) + kRowGuardBefore + kRowGuardAfter; }
// The payload starts a few bytes into the image, as behind a block header.
constexpr size_t kHeaderBytes = 5;

template <class T>
std::vector<T> areaOf(const T* area, size_t count) {
  return std::vector<T>(area, area + count);
}

// Steps both encoders row by row; after each step they must agree.
void EncodeBothWays(const Picture& pic, uint16_t depth, std::vector<uint8_t>* payload) {
  MemoryHandle dib = DibOf(pic);
  // The picture outlives the rigs, whatever assertion returns early.
  struct Release {
    MemoryHandle h;
    ~Release() { FreeGlobalBlock(h); }
  } release{dib};
  SfEncoderRig fast(dib, pic.width, pic.height, depth, kSfEncoder, kHeaderBytes);
  SfEncoderRig reference(dib, pic.width, pic.height, depth, kReferenceEncoder, kHeaderBytes);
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
  *payload = reference.written();
}

// Steps both decoders to the block's last row, past an overrun too; after each step they must
// agree on the bit position, the overrun flag, the runs and every row of the row sets.
void DecodeBothWays(const std::vector<uint8_t>& payload, int32_t width, int32_t height, uint16_t depth, BlockPlace place) {
  SfDecoderRig fast(payload, width, height, depth, place, kSfDecoder);
  SfDecoderRig reference(payload, width, height, depth, place, kReferenceDecoder);
  size_t slots = slotsFor(place.canvasWidth);
  while (reference.blockRowsLeft()) {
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
  EXPECT_EQ(fast.picture().pixels, reference.picture().pixels);
}

BlockPlace Alone(int32_t width, int32_t height) { return {width, height, 0, 0}; }

// ---- Pictures -----------------------------------------------------------------------

Picture Make(int32_t width, int32_t height, const DrawnColour& colour, unsigned seed = 5) {
  return DrawnPicture(width, height, colour, seed);
}

const DrawnCase kPictures[] = {
    {"noise", 53, 31, [](int32_t, int32_t, std::mt19937& rng) { return rng() & 0xFFFFFF; }},
    {"few colours", 70, 40, [](int32_t, int32_t, std::mt19937& rng) { return kFourColours[rng() % 4]; }},
    // Eighty colours of one red byte: every bucket index is hit, and the buckets wrap many times.
    {"one bucket, many colours", 90, 60,
     [](int32_t, int32_t, std::mt19937& rng) { return 0x120000u | (rng() % 80) * 0x0301u; }},
    {"stripes in every chain direction", 97, 80,
     [](int32_t x, int32_t y, std::mt19937&) {
       return y < 16 ? FourColourBand(x) : y < 32 ? FourColourBand(x - y) : y < 48 ? FourColourBand(x + y) : y < 64 ? FourColourBand(x - 2 * y) : FourColourBand(x + 2 * y);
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
    {"one row", 200, 1, [](int32_t, int32_t, std::mt19937& rng) { return kFourColours[rng() % 4]; }},
    {"one column", 1, 120, [](int32_t, int32_t, std::mt19937& rng) { return rng() & 0xFFFFFF; }},
    {"one pixel", 1, 1, [](int32_t, int32_t, std::mt19937&) { return 0xFF0000u; }},
};

TEST(SfPaths, EncodersAgreeAndDecodersAgree) {
  for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
    for (const DrawnCase& c : kPictures) {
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
        return rng() % 3 ? FourColourBand(x + y) : PixelWord(rng() & 0xFFFFFF);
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
      return rng() % 5 ? FourColourBand(x - y) : PixelWord(rng() & 0xFFFFFF);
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
    for (const DrawnCase& c : kPictures) {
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
