// Every allocation of a load and of a save may fail: the run ends with its documented result,
// takes nothing with it, and a save leaves the disk as it found it.
#include "codec/zag5.h"
#include "platform/memory.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {
struct Coding {
  const char* type;
  uint16_t depth;
};
constexpr Coding kCodings[] = {{"Z5SF", 24}, {"Z5SS", 24}, {"Z5SF", 15}, {"Z5SS", 15}};

// Runs of one colour, edges that move from row to row, and a few lone pixels, so that every
// code path of both codings is taken.
PixelWord pattern(int x, int y) {
  if ((x * 7 + y * 3) % 11 == 0) return PixelWord(x * 0x1F3D5 + y * 0x2B) & 0xFFFFFF;
  return (x + y / 2) % 5 < 2 ? 0x3060A0 : 0xE0C020;
}

std::vector<PixelWord> masked(std::vector<PixelWord> pixels, uint16_t depth) {
  if (depth == 15)
    for (PixelWord& p : pixels) p &= 0xF8F8F8;
  return pixels;
}

class AllocFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Big enough for the file image to grow while the rows are coded.
    picture_ = MakePicture(23, 9, pattern);
    baseline_ = LiveBlockCount();
  }
  void TearDown() override {
    FailNthAllocation(0);
    FreeGlobalBlock(picture_);
  }
  SaveInfo saveInfo(const Coding& c) {
    SaveInfo info = MakeSaveInfo(picture_, c.type, c.depth);
    info.comment = comment_.data();
    return info;
  }
  ScratchDir dir_;
  MemoryHandle picture_ = nullptr;
  long baseline_ = 0;
  // Longer than the first capacity of the file image, so the header step grows it too.
  std::string comment_ = std::string(700, 'c');
};

TEST_F(AllocFailureTest, EveryAllocationOfALoad) {
  for (const Coding& c : kCodings) {
    SCOPED_TRACE(testing::Message() << c.type << " depth " << c.depth);
    SaveInfo save = saveInfo(c);
    ASSERT_EQ(SavePicture(dir_.path("good.bmp").c_str(), &save, kFlagSynchronous, nullptr), kResultOk);
    std::string path = dir_.path("good.Z5");
    std::vector<PixelWord> expected = masked(PicturePixels(picture_), c.depth);

    long before = AllocationCount();
    LoadInfo good;
    ASSERT_EQ(LoadPicture(path.c_str(), &good, kFlagSynchronous, nullptr), kResultOk);
    long allocations = AllocationCount() - before;
    FreeGlobalBlock(good.picture);
    FreeGlobalBlock(good.comment);
    ASSERT_GE(allocations, 6);

    int recordFailures = 0, commentFailures = 0;
    for (long n = 1; n <= allocations; ++n) {
      SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << allocations);
      LoadInfo info;
      std::memset(&info, 0xAB, sizeof info);
      FailNthAllocation(n);
      int16_t result = LoadPicture(path.c_str(), &info, kFlagSynchronous, nullptr);
      FailNthAllocation(0);
      MemoryHandle picture = info.picture, comment = info.comment;
      EXPECT_EQ(info.size, 128u);
      EXPECT_EQ(info.result, result);
      if (result == kResultOk) {
        // Only the comment may be missing: the load goes on without its text.
        ++commentFailures;
        EXPECT_EQ(comment, nullptr);
        EXPECT_EQ(PicturePixels(picture), expected);
        FreeGlobalBlock(picture);
      } else {
        if (result == kResultOpenFailed)
          ++recordFailures;
        else
          EXPECT_EQ(result, kResultNoMemory);
        EXPECT_EQ(picture, nullptr);
        EXPECT_EQ(comment, nullptr);
        EXPECT_EQ(info.width, 0);
      }
      EXPECT_EQ(LiveBlockCount(), baseline_);
    }
    // The header record is the one allocation whose loss reads as "no ZAG5 file".
    EXPECT_EQ(recordFailures, 1);
    EXPECT_EQ(commentFailures, 1);
  }
}

TEST_F(AllocFailureTest, EveryAllocationOfASave) {
  const Bytes old = {'o', 'l', 'd'};
  for (const Coding& c : kCodings) {
    SCOPED_TRACE(testing::Message() << c.type << " depth " << c.depth);
    SaveInfo save = saveInfo(c);
    std::string goodPath = dir_.path("good.bmp");
    long before = AllocationCount();
    ASSERT_EQ(SavePicture(goodPath.c_str(), &save, kFlagSynchronous, nullptr), kResultOk);
    long allocations = AllocationCount() - before;
    Bytes goodFile = ReadFileBytes(dir_.path("good.Z5"));
    // The context, the two copies, the image, the work buffer, the cache, growth, the name.
    ASSERT_GE(allocations, 7);

    std::filesystem::path out = std::filesystem::path(dir_.path("out.Z5"));
    for (long n = 1; n <= allocations; ++n) {
      SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << allocations);
      WriteFileBytes(out.string(), old);
      FailNthAllocation(n);
      int16_t result = SavePicture(dir_.path("out.bmp").c_str(), &save, kFlagSynchronous, nullptr);
      FailNthAllocation(0);
      EXPECT_EQ(result, kResultNoMemory);
      EXPECT_EQ(LiveBlockCount(), baseline_);
      EXPECT_EQ(ReadFileBytes(out.string()), old);
      size_t entries = 0;
      for (const auto& entry : std::filesystem::directory_iterator(out.parent_path())) {
        (void)entry;
        ++entries;
      }
      EXPECT_EQ(entries, 2u) << "only good.Z5 and out.Z5";
    }
    // With memory to spare the same call writes the same file, apart from its time stamp.
    ASSERT_EQ(SavePicture(dir_.path("out.bmp").c_str(), &save, kFlagSynchronous, nullptr), kResultOk);
    Bytes again = ReadFileBytes(out.string());
    ASSERT_EQ(again.size(), goodFile.size());
    std::copy(goodFile.begin() + 102, goodFile.begin() + 106, again.begin() + 102);
    std::copy(goodFile.begin() + 22, goodFile.begin() + 30, again.begin() + 22);
    EXPECT_EQ(again, goodFile);
    std::filesystem::remove(out);
    std::filesystem::remove(std::filesystem::path(dir_.path("good.Z5")));
  }
}

}  // namespace
