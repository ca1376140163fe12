// The Z5SF payload bit for bit, driven through row rigs that set up the context as the load
// and save pipelines do, so the payload bytes and the decoder's bit position can be seen.
#include "codec/blocks/sf_codes.h"
#include "tests/codec/sf_reference.h"
#include "tests/codec/sf_rigs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

Picture Masked(Picture p) {
  p.pixels = KeptAtDepth(std::move(p.pixels), 15);
  return p;
}

struct Payload {
  std::vector<uint8_t> bytes;
  uint64_t bits;   // bits written before the last byte was padded
};

Payload EncodeSf(const Picture& pic, uint16_t depth) {
  MemoryHandle dib = DibOf(pic);
  Payload out;
  {
    SfEncoderRig rig(dib, pic.width, pic.height, depth);
    rig.run();
    out.bytes = rig.written();
    out.bits = rig.bitsWritten();
    EXPECT_FALSE(rig.ctx().imageFailed);
  }
  FreeGlobalBlock(dib);
  return out;
}

Picture DecodeSf(const Payload& payload, int32_t width, int32_t height, uint16_t depth) {
  SfDecoderRig rig(payload.bytes, width, height, depth);
  rig.run();
  EXPECT_FALSE(rig.ctx().streamOverrun);
  EXPECT_EQ(rig.bitsRead(), payload.bits) << "a well-formed payload is read up to its last bit";
  return rig.picture();
}

std::string Field(uint32_t value, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s += ((value >> i) & 1) ? '1' : '0';
  return s + ' ';
}
std::string Literal24(PixelWord c) { return "0 " + Field(c, 24); }
std::string Hit(int index) { return "1 " + Field(uint32_t(index), 6); }
std::string Repeat(const std::string& s, int n) {
  std::string out;
  while (n-- > 0) out += s;
  return out;
}

std::string ToBits(const std::vector<uint8_t>& bytes) {
  std::string s;
  for (uint8_t b : bytes) s += Field(b, 8);
  return s;
}

// ---- The count code -----------------------------------------------------------------

TEST(SfCountCode, TableOfCodes) {
  struct Case {
    uint32_t v;
    const char* code;
  };
  const Case cases[] = {
      {0, "0"},
      {1, "100"},
      {2, "101"},
      {3, "11000"},
      {6, "11011"},
      {7, "1110000"},
      {1023, "1111111111 0 0000000000"},
      {1024, "1111111111 0 0000000001"},
      {0xFFFFFFFEu, "1111111111111111111111111111111 0 1111111111111111111111111111111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    std::vector<uint8_t> buffer(16, 0xA5);   // the writer must clear the bits it writes as 0
    BitWriter w{buffer.data(), buffer.data() + buffer.size(), 0x80, false, nullptr};
    sf::writeCount(w, c.v);
    std::string code = c.code;
    std::erase(code, ' ');
    size_t bits = size_t(w.pos - buffer.data()) * 8;
    for (uint8_t m = 0x80; m != w.mask; m >>= 1) ++bits;
    ASSERT_EQ(bits, code.size());
    std::string written;
    for (size_t i = 0; i < bits; ++i) written += (buffer[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
    EXPECT_EQ(written, code);

    std::vector<uint8_t> exact = Bits(code);
    BitReader r{exact.data(), exact.data() + exact.size(), 0x80, false};
    EXPECT_EQ(sf::readCount(r), c.v);
    EXPECT_FALSE(r.overrun);
  }
}

// Thirty-two one-bits cannot start a real count: the reader stops there with a count
// longer than any block instead of shifting by 32 or scanning on.
TEST(SfCountCode, OverlongPrefixStopsAfterThirtyTwoOnes) {
  std::vector<uint8_t> ones(64, 0xFF);
  BitReader r{ones.data(), ones.data() + ones.size(), 0x80, false};
  EXPECT_EQ(sf::readCount(r), sf::kHugeCount);
  EXPECT_EQ(r.pos, ones.data() + 4);
  EXPECT_EQ(r.mask, 0x80);
}

// ---- Payloads of small pictures -----------------------------------------------------

constexpr PixelWord kRed = 0xFF0000, kBlack = 0, kA = 0x102030, kB = 0x405060, kC = 0x708090,
                    kD = 0xA0B0C0, kE = 0xD0E0F0, kF = 0x203040, kG = 0x506070, kH = 0x8090A0;

struct PayloadCase {
  const char* name;
  Picture picture;
  uint16_t depth;
  std::vector<uint8_t> expected;
  Picture decoded;   // empty: the picture itself
};

std::vector<PayloadCase> PayloadCases() {
  std::vector<PayloadCase> cases;
  cases.push_back({"2x2 black: the count 4 alone", FilledPicture(2, 2, kBlack), 24, {0xC8}, {}});
  cases.push_back({"1x1 red", FilledPicture(1, 1, kRed), 24, {0x3F, 0xC0, 0x00, 0x00}, {}});
  cases.push_back({"1x1 black", FilledPicture(1, 1, kBlack), 24, {0x80}, {}});
  cases.push_back({"black in a fresh bucket is entry 0",
                   {2, 1, {kRed, kBlack}},
                   24,
                   Bits("0 " + Literal24(kRed) + "0 " + "0 " + Hit(0) + "0 " + "0"),
                   {}});
  // A black change pixel at column 1 would chain into the stale look-ahead row (column 0 of
  // the zeroed row below is flagged, being unlike the red that ends this row).
  cases.push_back({"every chain code on the last row is 0",
                   {3, 1, {kRed, kBlack, kRed}},
                   24,
                   Bits("0 " + Literal24(kRed) + "0 " + "0 " + Hit(0) + "0 " + "0 " + Hit(0) + "0 " + "0"),
                   {}});
  // A at column 0 may not step two right onto the A below column 2, because the A at
  // column 2 of its own row is flagged and carries that edge straight down.
  cases.push_back({"two right refused: same row holds a flagged pixel of the colour",
                   {3, 2, {kA, kB, kA, kC, kC, kA}},
                   24,
                   Bits("0 " + Literal24(kA) + "0 " + "0 " + Literal24(kB) + "0 " + "0 " + Literal24(kA) + "11 " +
                        "0 " + Literal24(kC) + "0 " + "100 " + "0"),
                   {}});
  // Only the pixel two to the right counts; the A three to the right does not stop the step.
  cases.push_back({"two right taken: the pixel two right is another colour",
                   {4, 2, {kA, kB, kD, kA, kC, kC, kA, kE}},
                   24,
                   Bits("0 " + Literal24(kA) + "1000 " + "0 " + Literal24(kB) + "0 " + "0 " + Literal24(kD) + "0 " +
                        "0 " + Literal24(kA) + "0 " +
                        "0 " + Literal24(kC) + "0 " + "100 " + "0 " + Literal24(kE) + "0 " + "0"),
                   {}});
  // The A above column 1 could step to either A below; one column left comes first.
  cases.push_back({"one left is tried before one right",
                   {3, 2, {kC, kA, kC, kA, kD, kA}},
                   24,
                   Bits("0 " + Literal24(kC) + "0 " + "0 " + Literal24(kA) + "1011 " + "0 " + Literal24(kC) + "0 " +
                        "0 " + "0 " + Literal24(kD) + "0 " + "0 " + Literal24(kA) + "0 " + "0"),
                   {}});
  // The A at column 2 of the middle row was claimed from above; claimed counts as flagged, so
  // the A at column 0 leaves the A below column 2 to it.
  cases.push_back({"two right refused: the pixel two right is a claimed pixel of the colour",
                   {4, 3, {kB, kC, kA, kF, kA, kD, kA, kG, kE, kE, kA, kH}},
                   24,
                   Bits("0 " + Literal24(kB) + "0 " + "0 " + Literal24(kC) + "0 " + "0 " + Literal24(kA) + "11 " +
                        "0 " + Literal24(kF) + "0 " +
                        "0 " + Literal24(kA) + "0 " + "0 " + Literal24(kD) + "0 " + "0 " + "11 " + Literal24(kG) + "0 " +
                        "0 " + Literal24(kE) + "0 " + "100 " + "0 " + Literal24(kH) + "0 " + "0"),
                   {}});
  // Colours with a red byte of 0 all go into bucket 0: after 65 of them the first has been
  // dropped and the second is the last entry.
  {
    Picture p = FilledPicture(67, 1, 0);
    std::string bits;
    for (uint32_t i = 1; i <= 65; ++i) {
      p.pixels[i - 1] = i;
      bits += "0 " + Literal24(i) + "0 ";
    }
    p.pixels[65] = 2;
    p.pixels[66] = 1;
    bits += "0 " + Hit(63) + "0 " + "0 " + Literal24(1) + "0 " + "0";
    cases.push_back({"a full bucket drops its oldest colour", p, 24, Bits(bits), {}});
  }
  // 1023 black pixels and then a red one: the run of 1023 goes out as 1024.
  {
    Picture p = FilledPicture(1024, 1, kBlack);
    p.pixels[1023] = kRed;
    cases.push_back({"run of 1023 is sent as 1024", p, 24,
                     Bits("1111111111 0 0000000001 " + Literal24(kRed) + "0 " + "0"), {}});
  }
  {
    Picture p = FilledPicture(1023, 1, kBlack);
    p.pixels[1022] = kRed;
    cases.push_back({"run of 1022 is sent as 1022", p, 24,
                     Bits("111111111 0 111111111 " + Literal24(kRed) + "0 " + "0"), {}});
  }
  cases.push_back({"depth 15: white is 0xF8 in every channel", FilledPicture(1, 1, 0xFFFFFF), 15, {0x3F, 0xFF, 0x80},
                   FilledPicture(1, 1, 0xF8F8F8)});
  cases.push_back({"depth 15: 0xF8 in every channel", FilledPicture(1, 1, 0xF8F8F8), 15, {0x3F, 0xFF, 0x80}, {}});
  // Depth 15: literals are green, red, blue of five bits, and the bucket is green's five bits
  // then red's top three, so 0x200800 and 0x380800 share bucket 9 and the blue that followed
  // the first is a hit after the second. The low three bits of every channel are dropped.
  cases.push_back({"depth 15: literal order and bucket",
                   {4, 1, {0x270F07, 0x0000FF, 0x3F0F07, 0x0000FF}},
                   15,
                   Bits("0 0 00001 00100 00000 0 " "0 0 00000 00000 11111 0 " "0 0 00001 00111 00000 0 " "0 " +
                        Hit(0) + "0 " + "0"),
                   {4, 1, {0x200800, 0x0000F8, 0x380800, 0x0000F8}}});
  return cases;
}

TEST(SfPayload, SmallPicturesCodeExactly) {
  for (const PayloadCase& c : PayloadCases()) {
    SCOPED_TRACE(c.name);
    Payload payload = EncodeSf(c.picture, c.depth);
    EXPECT_EQ(ToBits(payload.bytes), ToBits(c.expected));
    const Picture& want = c.decoded.pixels.empty() ? c.picture : c.decoded;
    EXPECT_EQ(DecodeSf(payload, c.picture.width, c.picture.height, c.depth).pixels, want.pixels);
  }
}

// Columns alternate between two colours and every row repeats the first: row 0 is all change
// pixels, everything below is claimed straight down, and the 1023rd claimed pixel forces the
// escape count ahead of the 1023 held chain codes.
TEST(SfPayload, EscapeAfterThousandTwentyThreeClaimedPixels) {
  const int32_t w = 8, h = 130;
  Picture p = FilledPicture(w, h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p.pixels[size_t(y) * w + x] = (x % 2) ? kB : kA;

  std::string row0 = "0 " + Literal24(kA) + "11 " + "0 " + Literal24(kB) + "11 " + "0 " + Literal24(kA) + "11 ";
  for (int x = 3; x < w; ++x) row0 += "0 " + Hit(0) + "11 ";
  // 1023 = 127 full rows and 7 pixels of row 128; its last pixel and row 129 are held to the end.
  std::string expected = row0 + "1111111111 0 0000000000 " + Repeat("11 ", 1023) + "0 " + "11 " + Repeat("0 ", w);

  Payload payload = EncodeSf(p, 24);
  EXPECT_EQ(ToBits(payload.bytes), ToBits(Bits(expected)));
  EXPECT_EQ(DecodeSf(payload, w, h, 24).pixels, p.pixels);
}

// Whatever the lower three bits, a depth-15 picture codes as its masked self.
TEST(SfPayload, DepthFifteenIgnoresLowBits) {
  std::mt19937 rng(7);
  Picture p = FilledPicture(17, 9, 0);
  for (PixelWord& c : p.pixels) c = rng() & 0xFFFFFF;
  Picture masked = Masked(p);
  Payload a = EncodeSf(p, 15);
  EXPECT_EQ(a.bytes, EncodeSf(masked, 15).bytes);
  EXPECT_EQ(DecodeSf(a, p.width, p.height, 15).pixels, masked.pixels);
}

// ---- Round trips --------------------------------------------------------------------

using ColourOf = PixelWord (*)(int32_t x, int32_t y, std::mt19937& rng);


PixelWord Noise(int32_t, int32_t, std::mt19937& rng) { return rng() & 0xFFFFFF; }
PixelWord FewColours(int32_t, int32_t, std::mt19937& rng) { return kFourColours[rng() % 4]; }
PixelWord Band(int32_t v) { return kFourColours[((v % 12 + 12) % 12) / 3] ^ 0x010101u * uint32_t((v % 24 + 24) % 24 / 12); }
PixelWord Vertical(int32_t x, int32_t, std::mt19937&) { return Band(x); }
PixelWord DriftRight(int32_t x, int32_t y, std::mt19937&) { return Band(x - y); }
PixelWord DriftLeft(int32_t x, int32_t y, std::mt19937&) { return Band(x + y); }
PixelWord LeapRight(int32_t x, int32_t y, std::mt19937&) { return Band(x - 2 * y); }
PixelWord LeapLeft(int32_t x, int32_t y, std::mt19937&) { return Band(x + 2 * y); }
PixelWord Alternate(int32_t x, int32_t, std::mt19937&) { return x % 2 ? 0xF0F0F0 : 0x0F0F0F; }
PixelWord Flat(int32_t, int32_t, std::mt19937&) { return 0x123456; }
// Long plain runs broken by rare dots, and noise with low bits that depth 15 drops.
PixelWord Sparse(int32_t, int32_t, std::mt19937& rng) { return rng() % 997 == 0 ? 0xFF00FF : 0x000000; }
PixelWord NearGrey(int32_t, int32_t, std::mt19937& rng) { return 0x808080u + (rng() & 0x070707u); }

const DrawnCase kRoundTrips[] = {
    {"noise", 37, 23, Noise},
    {"few colours", 50, 30, FewColours},
    {"vertical stripes", 41, 20, Vertical},
    {"stripes drifting right", 41, 20, DriftRight},
    {"stripes drifting left", 41, 20, DriftLeft},
    {"stripes leaping right", 41, 20, LeapRight},
    {"stripes leaping left", 41, 20, LeapLeft},
    {"alternating columns: escapes", 70, 40, Alternate},
    {"flat: runs past 1023", 64, 64, Flat},
    {"sparse dots", 90, 60, Sparse},
    {"near grey", 33, 17, NearGrey},
    {"one row", 70, 1, FewColours},
    {"one column", 1, 70, FewColours},
    {"one column of noise", 1, 40, Noise},
};

TEST(SfRoundTrip, TableOfPictures) {
  for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
    for (const DrawnCase& c : kRoundTrips) {
      SCOPED_TRACE(std::string(c.name) + " at depth " + std::to_string(depth));
      Picture p = DrawnPicture(c.width, c.height, c.colour, 11);
      Picture want = depth == 15 ? Masked(p) : p;
      EXPECT_EQ(DecodeSf(EncodeSf(p, depth), c.width, c.height, depth).pixels, want.pixels);
    }
  }
}

TEST(SfRoundTrip, EveryWidthUpToSeventy) {
  for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
    for (int32_t width = 1; width <= 70; ++width) {
      SCOPED_TRACE("width " + std::to_string(width) + " at depth " + std::to_string(depth));
      Picture p = DrawnPicture(width, 3, width % 2 ? FewColours : NearGrey, unsigned(width));
      Picture want = depth == 15 ? Masked(p) : p;
      EXPECT_EQ(DecodeSf(EncodeSf(p, depth), width, 3, depth).pixels, want.pixels);
    }
  }
}

// ---- Hostile payloads ---------------------------------------------------------------

// Nothing but row 0 of the block may be in the rows after the first step: a chain step that
// leaves the block must not have claimed anything, in the guards or in the canvas beyond.
void ExpectOnlyRowZero(SfDecoderRig& rig) {
  CodecContext& ctx = rig.ctx();
  size_t slot = size_t(ctx.width) + 4;
  for (size_t i = 0; i < 4 * slot; ++i) EXPECT_EQ(ctx.flagArea[i], 0) << "flag byte " << i;
  for (size_t i = 0; i < 4 * slot; ++i) {
    PixelWord* p = ctx.pixelArea + i;
    bool rowZero = p >= ctx.pixelRows[0] && p < ctx.pixelRows[0] + ctx.blockWidth;
    if (!rowZero) {
      EXPECT_EQ(*p, 0u) << "pixel " << i;
    }
  }
}

TEST(SfHostile, ChainStepsLeavingTheBlockAreDropped) {
  struct Case {
    const char* name;
    int32_t column;   // of the red change pixel in a two-pixel block
    const char* step;
  };
  const Case cases[] = {
      {"one left of column 0", 0, "1011"},
      {"two left of column 0", 0, "1010"},
      {"one right of the last column", 1, "1001"},
      {"two right of the last column", 1, "1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The block is two pixels of a six-pixel canvas, so column 2 lies in the row storage.
    std::string bits = c.column == 0 ? "0 " + Literal24(kRed) + c.step + " 100"
                                     : "100 " + Literal24(kRed) + c.step + " 0";
    SfDecoderRig rig(Bits(bits + " 11 0 11 0"), 2, 2, 24, {6, 2, 0, 0});
    rig.step();
    EXPECT_FALSE(rig.ctx().streamOverrun);
    ExpectOnlyRowZero(rig);
  }
}

// A payload of one-bits reads as a count of more than 31 one-bits: one run longer than any
// block, read once, after which every pixel is plain black.
TEST(SfHostile, AllOnesIsOneEndlessRun) {
  std::vector<uint8_t> ones(256, 0xFF);
  for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
    SfDecoderRig rig(ones, 30, 10, depth);
    rig.run(true);
    EXPECT_EQ(rig.ctx().rowsDone, 10);
    EXPECT_EQ(rig.bitsRead(), 32u);
    EXPECT_FALSE(rig.ctx().streamOverrun);
    EXPECT_EQ(rig.picture().pixels, FilledPicture(30, 10, 0).pixels);
  }
}

// A cut payload reads its missing bits as 0 and says so; the rows already decoded are right.
TEST(SfHostile, TruncatedPayloadStopsAtItsEnd) {
  for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
    Picture p = DrawnPicture(40, 20, FewColours, 3);
    Payload full = EncodeSf(p, depth);
    for (size_t cut : {size_t(0), size_t(1), size_t(2), full.bytes.size() / 2, full.bytes.size() - 1}) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(full.bytes.size()));
      std::vector<uint8_t> bytes(full.bytes.begin(), full.bytes.begin() + cut);
      SfDecoderRig rig(bytes, 40, 20, depth);
      rig.run(true);
      EXPECT_TRUE(rig.ctx().streamOverrun);
      EXPECT_EQ(rig.ctx().bytePos, rig.ctx().dataEnd);
    }
    // Where the pipeline stops, every row before the one that ran out is intact.
    std::vector<uint8_t> half(full.bytes.begin(), full.bytes.begin() + full.bytes.size() / 2);
    SfDecoderRig rig(half, 40, 20, depth);
    rig.run();
    ASSERT_GT(rig.ctx().rowsDone, 1);
    Picture got = rig.picture(), want = depth == 15 ? Masked(p) : p;
    size_t intact = size_t(rig.ctx().rowsDone - 1) * 40;
    EXPECT_TRUE(std::equal(want.pixels.begin(), want.pixels.begin() + intact, got.pixels.begin()));
  }
}

// Random bytes, decoded to the block's last row even past the payload's end, in a block
// placed inside a larger canvas and hanging over its edges.
TEST(SfHostile, RandomBytesStayInBounds) {
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 400; ++trial) {
    int32_t blockWidth = 1 + int32_t(rng() % 40), blockHeight = 1 + int32_t(rng() % 20);
    int32_t canvasWidth = blockWidth + int32_t(rng() % 4), canvasHeight = 1 + int32_t(rng() % 24);
    BlockPlace place{canvasWidth, canvasHeight, int32_t(rng() % 6), int32_t(rng() % 6)};
    uint16_t depth = trial % 2 ? 24 : 15;
    std::vector<uint8_t> bytes(rng() % 300);
    // Some payloads lean to one-bits, so that long counts and escapes come up.
    uint32_t bias = trial % 3 == 0 ? 0xFF : 0;
    for (uint8_t& b : bytes) b = uint8_t(rng() | (rng() & bias));
    SCOPED_TRACE("trial " + std::to_string(trial));
    SfDecoderRig rig(bytes, blockWidth, blockHeight, depth, place);
    while (rig.ctx().rowsDone < blockHeight) rig.step();
    EXPECT_LE(rig.bitsRead(), bytes.size() * 8);
    for (PixelWord c : rig.picture().pixels) {
      EXPECT_EQ(c & 0xFF000000u, 0u);
      if (depth == 15) {
        EXPECT_EQ(c & 0x070707u, 0u);
      }
    }
  }
}

}  // namespace
