// Z5SS saves and loads of a table of pictures, run by the real pipelines with the library's
// row steps, with row steps over the plain reference coder, and with the two taking turns
// row by row: the same files, and the same pictures from whole and from cut payloads.
#include "codec/driver.h"
#include "codec/run.h"
#include "tests/codec/reference_rows.h"
#include "tests/codec/ss_load_rig.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {
using Pixels = std::vector<PixelWord>;

PixelWord noise(int x, int y) { return HashNoise(x, y); }

const PictureCase kPictures[] = {
    {"noise", 61, 37, noise},
    {"few colours", 80, 30, [](int x, int y) { return PixelWord(noise(x / 3, y / 2) % 5 * 0x2F4F6Fu); }},
    {"gradient", 96, 24, [](int x, int y) { return PixelWord(x * 2 << 16 | y * 8 << 8 | (x + y) * 3); }},
    {"soft photograph", 120, 40,
     [](int x, int y) { return PixelWord((x * 3 + noise(x, y) % 5) << 16 | (y * 5 + noise(y, x) % 3) << 8 | (x + y) % 256); }},
    {"diagonal edges", 45, 25, [](int x, int y) { return PixelWord(((x + y) / 4 % 3) * 0x405060u + ((x - 2 * y + 100) / 5 % 2) * 0x0A0B0Cu); }},
    {"many colours per bucket", 64, 12, [](int x, int y) { return PixelWord(0x202020u + (x * 37 + y * 11) % 200); }},
    {"one pixel wide", 1, 40, [](int, int y) { return PixelWord(noise(0, y / 3) % 3 * 0x7F7F7Fu); }},
    {"one row high", 69, 1, [](int x, int) { return PixelWord(noise(x / 2, 0) % 7 * 0x1F3F5Fu); }},
    {"flat", 50, 20, [](int, int) { return 0x336699u; }},
};

// A Z5SS save whose row steps (and, with the reference, whose flush) are chosen by the test.
Bytes saveWith(const PictureCase& c, uint16_t depth, RowCoder rowCoder, bool referenceFlush) {
  ScratchDir dir;
  MemoryHandle picture = MakePicture(c.width, c.height, c.colour);
  SaveInfo info = MakeSaveInfo(picture, "Z5SS", depth);
  CodecContext* ctx = CreateSaveContext(dir.path("saved.z5").c_str(), &info, kFlagSynchronous, nullptr);
  while (ctx->state != kStateDone) {
    if (ctx->state == kSavePrepareRows || ctx->state == kSaveFirstPass) ctx->rowCoder = rowCoder;
    if (referenceFlush && ctx->state == kSaveSecondPass && ctx->rowsDone == ctx->height - 1) {
      // The last row of the coding pass, then the end of the block, as the save does them.
      ctx->passMode = kCodingPass;
      rowCoder(ctx);
      referenceEndBlockEncoder(ctx);
      ctx->state = kSaveEndBlock;
      continue;
    }
    StepCodec(ctx);
  }
  EXPECT_EQ(ReleaseContext(ctx), kResultOk) << c.name;
  FreeGlobalBlock(picture);
  Bytes file = ReadFileBytes(dir.path("saved.Z5"));
  // The time stamp is the only field that differs between two saves.
  if (file.size() >= 106) std::fill(file.begin() + 102, file.begin() + 106, uint8_t(0));
  return file;
}

// The file with its payload cut to `keep` bytes.
Bytes cutPayload(const Bytes& file, const PictureCase& c, uint16_t depth, size_t keep) {
  Bytes payload = SavedPayload(file);
  payload.resize(std::min(keep, payload.size()));
  return WithSsPayload(c, depth, payload);
}
}

TEST(ReferenceCoderRuns, SaveTheSameFiles) {
  for (const PictureCase& c : kPictures) {
    for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
      Bytes expected = saveWith(c, depth, referenceEncodeRow, true);
      ASSERT_GT(expected.size(), 124u) << c.name;
      EXPECT_EQ(saveWith(c, depth, encodeSsRow, false), expected) << c.name << " at " << depth;
      EXPECT_EQ(saveWith(c, depth, alternatingEncodeRow, false), expected) << c.name << " at " << depth << ", by turns";
    }
  }
}

TEST(ReferenceCoderRuns, LoadTheSamePicturesFromWholeCutAndDamagedPayloads) {
  std::mt19937 rng(17);
  for (const PictureCase& c : kPictures) {
    for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
      Bytes file = saveWith(c, depth, encodeSsRow, false);
      size_t length = SavedPayload(file).size();
      std::vector<Bytes> files = {file};
      for (size_t keep : {size_t(0), size_t(200), size_t(258), length / 3, length / 2, length - 2, length - 1})
        files.push_back(cutPayload(file, c, depth, keep));
      // Bytes changed behind the probability header: cache indices, component codes and
      // chain steps that no encoder writes.
      for (int damage : {1, 4, 30}) {
        Bytes payload = SavedPayload(file);
        for (int i = 0; i < damage && length > 260; ++i) payload[256 + rng() % (length - 256)] = uint8_t(rng());
        files.push_back(WithSsPayload(c, depth, payload));
      }
      for (size_t i = 0; i < files.size(); ++i) {
        Pixels expected = LoadWithRowCoder(files[i], referenceDecodeRow);
        ASSERT_EQ(expected.size(), size_t(c.width * c.height)) << c.name;
        EXPECT_EQ(LoadWithRowCoder(files[i], decodeSsRow), expected) << c.name << " at " << depth << ", file " << i;
        EXPECT_EQ(LoadWithRowCoder(files[i], alternatingDecodeRow), expected) << c.name << " at " << depth << ", file " << i << ", by turns";
      }
    }
  }
}
