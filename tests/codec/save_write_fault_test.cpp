// A save whose file cannot be written whole, at any of its write steps, ends with result 5,
// releases everything, and leaves an existing file byte for byte as it was and no temporary
// file; the save that can write stamps the file with the header's time before it is in place.
#include "codec/zag5.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "tests/support/protected_file.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
PixelWord pattern(int x, int y) { return (x * 3 + y) % 5 ? 0x10E040 : PixelWord(x * 0x010203 + y * 0x302010); }

std::vector<std::string> namesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

uint32_t stampOf(const Bytes& file) {
  return uint32_t(file[102]) << 24 | uint32_t(file[103]) << 16 | uint32_t(file[104]) << 8 | file[105];
}
}

TEST(SaveWriteFaultTest, EveryFailedWriteStepIsResultFiveAndHarmsNothing) {
  ScratchDir dir;
  MemoryHandle picture = MakePicture(9, 6, pattern);
  const Bytes old = {'o', 'l', 'd', 0, 'Z'};
  std::string out = dir.path("out.Z5");
  std::filesystem::path folder = std::filesystem::path(out).parent_path();
  for (const char* type : {"Z5SF", "Z5SS"}) {
    SCOPED_TRACE(type);
    SaveInfo save = MakeSaveInfo(picture, type, 24);
    long baseline = LiveBlockCount();
    long n = 1;
    for (;; ++n) {
      SCOPED_TRACE(testing::Message() << "write step " << n);
      ASSERT_LT(n, 20) << "a save takes a handful of write steps";
      WriteFileBytes(out, old);
      FailNthFileWrite(n);
      int16_t result = SavePicture(dir.path("out.bmp").c_str(), &save, kFlagSynchronous, nullptr);
      FailNthFileWrite(0);
      EXPECT_EQ(LiveBlockCount(), baseline);
      if (result == kResultOk) break;
      EXPECT_EQ(result, kResultOpenFailed);
      EXPECT_EQ(ReadFileBytes(out), old);
      EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.Z5"});
    }
    // The write, the times, the flush, the close and the move.
    EXPECT_EQ(n, 6);
    Bytes saved = ReadFileBytes(out);
    ASSERT_GT(saved.size(), 124u);
    auto written = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(out));
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(written).time_since_epoch().count(), int64_t(stampOf(saved)));
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.Z5"});
  }
  FreeGlobalBlock(picture);
}

TEST(SaveWriteFaultTest, AFileTheUserMayNotWriteIsResultFiveAndStaysAsItWas) {
  ScratchDir dir;
  MemoryHandle picture = MakePicture(9, 6, pattern);
  const Bytes old = {'o', 'l', 'd'};
  std::string out = dir.path("out.Z5");
  WriteFileBytes(out, old);
  ASSERT_TRUE(MakeProtected(out));
  SaveInfo save = MakeSaveInfo(picture, "Z5SF", 24);
  std::string asked = dir.path("out.bmp");
  int result = AsOrdinaryUser([&] { return int(SavePicture(asked.c_str(), &save, kFlagSynchronous, nullptr)); });
  EXPECT_EQ(result, kResultOpenFailed);
  EXPECT_EQ(ReadFileBytes(out), old);
  EXPECT_EQ(namesIn(std::filesystem::path(out).parent_path()), std::vector<std::string>{"out.Z5"});
  FreeGlobalBlock(picture);
}
