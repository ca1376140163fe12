// Loads from and saves to memory give what the file entry points give, and own no file.
#include "codec/zag5.h"
#include "platform/memory.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {
// One parameter of the suite: the block type and depth to save with.
struct Coding {
  const char* blockType;
  uint16_t depth;
};

// TearDown compares the number of live blocks with the number at SetUp, so a test that forgets to
// free a picture, comment or image fails even if its own checks pass.
class MemoryRunsTest : public ::testing::TestWithParam<Coding> {
 protected:
  void SetUp() override { baseline_ = LiveBlockCount(); }
  void TearDown() override { EXPECT_EQ(LiveBlockCount(), baseline_); }

  long baseline_ = 0;
  ScratchDir dir_;
};

// No channel overflows into the next: x * 7 reaches 252, y * 23 reaches 230 and (x ^ y) * 5
// reaches 230. Pixel (3, 2), for example, is 21, 46 and 5, or 0x152E05.
MemoryHandle gradient() {
  return MakePicture(37, 11, [](int x, int y) { return PixelWord(x * 7 << 16 | y * 23 << 8 | (x ^ y) * 5); });
}

// Copies length bytes, not BlockSize, because the block may be larger than the image in it. The
// copy is made under the lock and outlives the block.
Bytes imageBytes(MemoryHandle image, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(BlockLock(image));
  Bytes bytes(p, p + length);
  BlockUnlock(image);
  return bytes;
}

// The time stamp is the moment of the save.
Bytes withoutTimeStamp(Bytes file) {
  // Clears the four bytes at offset 102, so the file must hold at least 106 bytes. It works on a
  // by-value copy and leaves the caller's bytes alone.
  std::memset(file.data() + 102, 0, 4);
  return file;
}

// FreeGlobalBlock accepts null, so a record whose load handed over no blocks can come through here
// too.
void freeLoad(LoadInfo& info) {
  FreeGlobalBlock(info.picture);
  FreeGlobalBlock(info.comment);
}

TEST_P(MemoryRunsTest, SaveToMemoryWritesTheFileASaveToAFileWrites) {
  MemoryHandle picture = gradient();
  SaveInfo info = MakeSaveInfo(picture, GetParam().blockType, GetParam().depth);
  char comment[] = "a comment";
  info.comment = comment;
  // The path given ends in .png but the file is read back as Sub1.Z5, so the save has to replace
  // the extension. The memory save gets "Sub1" as its subtitle; the images match only if the file
  // save takes the same text from the name.
  ASSERT_EQ(SavePicture(dir_.path("Sub1.png").c_str(), &info, kFlagSynchronous, nullptr), kResultOk);
  MemoryHandle image = nullptr;
  size_t length = 0;
  ASSERT_EQ(SavePictureToMemory("Sub1", &info, kFlagSynchronous, nullptr, &image, &length), kResultOk);
  ASSERT_NE(image, nullptr);
  EXPECT_GE(BlockSize(image), length);
  // The two saves may fall in different seconds, so the stamp is blanked on both sides before
  // comparing.
  EXPECT_EQ(withoutTimeStamp(imageBytes(image, length)), withoutTimeStamp(ReadFileBytes(dir_.path("Sub1.Z5"))));
  FreeGlobalBlock(image);
  FreeGlobalBlock(picture);
}

TEST_P(MemoryRunsTest, LoadFromMemoryGivesWhatALoadOfTheFileGives) {
  MemoryHandle picture = gradient();
  SaveInfo save = MakeSaveInfo(picture, GetParam().blockType, GetParam().depth);
  ASSERT_EQ(SavePicture(dir_.path("p").c_str(), &save, kFlagSynchronous, nullptr), kResultOk);
  FreeGlobalBlock(picture);
  Bytes file = ReadFileBytes(dir_.path("p.Z5"));
  // The same file behind a 128-byte prefix as well.
  Bytes prefixed(128 + file.size(), 0xAB);
  // Bytes 0 to 127 keep the 0xAB fill and the file starts at 128, so the loader has to find the
  // header behind unrelated bytes.
  std::copy(file.begin(), file.end(), prefixed.begin() + 128);
  for (const Bytes* bytes : {&file, &prefixed}) {
    LoadInfo fromFile{}, fromMemory{};
    WriteFileBytes(dir_.path("q.Z5"), *bytes);
    ASSERT_EQ(LoadPicture(dir_.path("q.Z5").c_str(), &fromFile, kFlagSynchronous, nullptr), kResultOk);
    ASSERT_EQ(LoadPictureFromMemory(bytes->data(), bytes->size(), &fromMemory, kFlagSynchronous, nullptr), kResultOk);
    EXPECT_EQ(PicturePixels(fromMemory.picture), PicturePixels(fromFile.picture));
    EXPECT_STREQ(fromMemory.subtitle, "p       ");
    // Compares everything from artist up to, but not including, comment in one go. The picture and
    // comment handles lie outside that range, since each load has blocks of its own.
    EXPECT_EQ(std::memcmp(fromMemory.artist, fromFile.artist, offsetof(LoadInfo, comment) - offsetof(LoadInfo, artist)), 0);
    freeLoad(fromFile);
    freeLoad(fromMemory);
  }
}

// The last argument names the runs after their values, such as Z5SS_24, so a failure shows which
// coding broke.
INSTANTIATE_TEST_SUITE_P(Codings, MemoryRunsTest,
                         ::testing::Values(Coding{"Z5SS", 24}, Coding{"Z5SS", 15}, Coding{"Z5SF", 24}, Coding{"Z5SF", 15}),
                         [](const auto& info) { return std::string(info.param.blockType) + "_" + std::to_string(info.param.depth); });

// Gives tests that run once the same scratch directory and block count check. They are TEST_F
// tests without a parameter, so they must not call GetParam.
class MemoryRunsEdgeTest : public MemoryRunsTest {};

// A damaged image ends as a load of the same bytes from a file ends, and hands nothing over.
TEST_F(MemoryRunsEdgeTest, CutImagesEndAsTheSameFilesDo) {
  MemoryHandle picture = gradient();
  SaveInfo save = MakeSaveInfo(picture, "Z5SS", 24);
  MemoryHandle image = nullptr;
  size_t length = 0;
  ASSERT_EQ(SavePictureToMemory("cut", &save, kFlagSynchronous, nullptr, &image, &length), kResultOk);
  Bytes whole = imageBytes(image, length);
  FreeGlobalBlock(image);
  FreeGlobalBlock(picture);
  // The cuts run from an empty image to one byte short of the whole. No result code is written
  // down here: whatever the file load returns is what the memory load must return.
  for (size_t cut : {size_t(0), size_t(3), size_t(100), size_t(124), size_t(130), whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    Bytes bytes(whole.begin(), whole.begin() + cut);
    WriteFileBytes(dir_.path("cut.Z5"), bytes);
    LoadInfo fromFile{}, fromMemory{};
    int16_t fileResult = LoadPicture(dir_.path("cut.Z5").c_str(), &fromFile, kFlagSynchronous, nullptr);
    EXPECT_EQ(LoadPictureFromMemory(bytes.data(), bytes.size(), &fromMemory, kFlagSynchronous, nullptr), fileResult);
    EXPECT_EQ(fromMemory.result, fileResult);
    if (fileResult == kResultOk) {
      EXPECT_EQ(PicturePixels(fromMemory.picture), PicturePixels(fromFile.picture));
    }
    freeLoad(fromFile);
    freeLoad(fromMemory);
  }
}

TEST_F(MemoryRunsEdgeTest, BadArgumentsAreRefusedAndTouchNothing) {
  LoadInfo info{};
  // 77 is a marker: the three refused calls must return before writing to the record. A null
  // pointer with length 0 is different, as it passes the argument check, fails as an open would,
  // and by then size has been set to 128.
  info.size = 77;
  uint8_t byte = 0;
  EXPECT_EQ(LoadPictureFromMemory(nullptr, 10, &info, 0, nullptr), kResultBadArguments);
  EXPECT_EQ(LoadPictureFromMemory(&byte, 1, nullptr, 0, nullptr), kResultBadArguments);
  EXPECT_EQ(LoadPictureFromMemory(&byte, 1, &info, kFlagMustBeClear, nullptr), kResultBadArguments);
  EXPECT_EQ(info.size, 77u);
  EXPECT_EQ(LoadPictureFromMemory(nullptr, 0, &info, kFlagSynchronous, nullptr), kResultOpenFailed);
  EXPECT_EQ(info.size, 128u);

  MemoryHandle picture = gradient();
  SaveInfo save = MakeSaveInfo(picture, "Z5SF", 24);
  // Both outputs start with values other than null and 0, so the checks below prove that a refused
  // save clears them. The subtitle "nine char" is refused for being one character over eight.
  MemoryHandle image = &byte;
  size_t length = 5;
  EXPECT_EQ(SavePictureToMemory("nine char", &save, kFlagSynchronous, nullptr, &image, &length), kResultBadArguments);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(SavePictureToMemory("x", nullptr, kFlagSynchronous, nullptr, &image, &length), kResultBadArguments);
  EXPECT_EQ(SavePictureToMemory("x", &save, kFlagSynchronous, nullptr, nullptr, &length), kResultBadArguments);
  EXPECT_EQ(SavePictureToMemory("x", &save, kFlagMustBeClear, nullptr, &image, &length), kResultBadArguments);
  save.depth = 16;
  EXPECT_EQ(SavePictureToMemory("x", &save, kFlagSynchronous, nullptr, &image, &length), kResultUnsupported);
  EXPECT_EQ(image, nullptr);
  FreeGlobalBlock(picture);
}

TEST_F(MemoryRunsEdgeTest, TheSubtitleIsTheCallersPaddedToEightBytes) {
  MemoryHandle picture = gradient();
  SaveInfo save = MakeSaveInfo(picture, "Z5SF", 24);
  // Padding counts bytes: the entry of four escaped bytes gets four spaces, "12345678" gets none,
  // and null and "" both become eight spaces.
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {{nullptr, "        "}, {"", "        "}, {"ab", "ab      "}, {"\x93\xfa\x96\x7b", "\x93\xfa\x96\x7b    "}, {"12345678", "12345678"}};
  for (const auto& c : cases) {
    MemoryHandle image = nullptr;
    size_t length = 0;
    ASSERT_EQ(SavePictureToMemory(c.given, &save, kFlagSynchronous, nullptr, &image, &length), kResultOk);
    // The vector returned by imageBytes lives until the end of this statement, long enough for the
    // string to copy the eight subtitle bytes at offset 22.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(imageBytes(image, length).data()) + 22, 8), c.stored);
    FreeGlobalBlock(image);
  }
  FreeGlobalBlock(picture);
}
}
