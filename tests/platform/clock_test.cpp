#include "platform/clock.h"
#include "platform/files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

TEST(ClockTest, CurrentTimeIsTheCalendarTime) {
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The two clocks are read one after the other, so a few seconds of difference are allowed.
  EXPECT_LE(std::abs(CurrentTime() - now), 5);
}

// A file is stamped through its open handle, as a save stamps its replacement.
TEST(ClockTest, AFileStampIsWhatTheFileSystemReportsBack) {
  TempDir dir;
  const std::string name = "時刻テスト.Z5";
  std::filesystem::path onDisk = dir.path / PathFromUtf8(name);
  std::string path = dir.Utf8(name);
  // 1970 itself, a date of the 1990s, 2001, and the last second of an unsigned 32-bit stamp.
  for (int64_t seconds : {int64_t{0}, int64_t{812345678}, int64_t{1000000000}, int64_t{4294967295}}) {
    SCOPED_TRACE(seconds);
    FileHandle file = FileCreate(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileWrite(file, "x", 1));
    EXPECT_TRUE(FileSetTimes(file, seconds));
    ASSERT_TRUE(FileClose(file));
    EXPECT_EQ(LastWriteSeconds(onDisk), seconds);
  }
}
