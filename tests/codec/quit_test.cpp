// A quit message before any step of a load or a save ends the run with result 3, releases
// everything, writes nothing, and is posted again for the caller's own loop.
#include "codec/driver.h"
#include "codec/run.h"
#include "codec/zag5.h"
#include "platform/memory.h"
#include "platform/message_queue.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {
struct Coding {
  const char* type;
  uint16_t depth;
};
constexpr Coding kCodings[] = {{"Z5SF", 24}, {"Z5SS", 15}};

PixelWord pattern(int x, int y) { return (x + y) % 3 ? 0x204080 : PixelWord(x * 0x030507 + y); }

std::vector<QueueMessage> drainQueue() {
  std::vector<QueueMessage> taken;
  QueueMessage msg;
  while (TakeMessage(&msg)) taken.push_back(msg);
  return taken;
}

class QuitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drainQueue();
    picture_ = MakePicture(6, 4, pattern);
    baseline_ = LiveBlockCount();
  }
  void TearDown() override {
    FreeGlobalBlock(picture_);
    drainQueue();
  }
  // Steps a fresh context to the end and returns how many steps that took.
  template <typename Make>
  int stepsOfAGoodRun(Make make) {
    CodecContext* ctx = make();
    int steps = 0;
    while (ctx->state != kStateDone) {
      StepCodec(ctx);
      ++steps;
    }
    EXPECT_EQ(ReleaseContext(ctx), kResultOk);
    return steps;
  }
  // Runs `k` steps, posts a quit with an exit code and lets RunCodec finish the run; returns
  // the result, and checks that the quit is waiting again with the same code.
  int16_t quitAfter(CodecContext* ctx, int k, uint8_t* stateAtQuit) {
    for (int i = 0; i < k; ++i) StepCodec(ctx);
    *stateAtQuit = ctx->state;
    int code = 40 + k;
    PostQuit(code);
    RunCodec(ctx);
    EXPECT_EQ(ctx->state, kStateDone);
    std::vector<QueueMessage> left = drainQueue();
    EXPECT_EQ(left.size(), 1u);
    if (!left.empty()) {
      EXPECT_EQ(left[0].message, kQuitMessage);
      EXPECT_EQ(left[0].wParam, uintptr_t(code));
    }
    return ReleaseContext(ctx);
  }
  ScratchDir dir_;
  MemoryHandle picture_ = nullptr;
  long baseline_ = 0;
};

TEST_F(QuitTest, BeforeEveryStepOfALoad) {
  for (const Coding& c : kCodings) {
    SCOPED_TRACE(c.type);
    SaveInfo save = MakeSaveInfo(picture_, c.type, c.depth);
    char comment[] = "note";
    save.comment = comment;
    ASSERT_EQ(SavePicture(dir_.path("q.bmp").c_str(), &save, kFlagSynchronous, nullptr), kResultOk);
    std::string path = dir_.path("q.Z5");

    LoadInfo scratch;
    int steps = stepsOfAGoodRun([&] { return CreateLoadContext(path.c_str(), &scratch, 0, nullptr); });
    FreeGlobalBlock(scratch.picture);
    FreeGlobalBlock(scratch.comment);
    // open, depth, buffers, block, start, 4 rows, end of directory, finish
    ASSERT_EQ(steps, 11);

    for (int k = 0; k < steps; ++k) {
      SCOPED_TRACE(testing::Message() << "quit before step " << k + 1);
      LoadInfo info;
      std::memset(&info, 0xAB, sizeof info);
      CodecContext* ctx = CreateLoadContext(path.c_str(), &info, 0, nullptr);
      ASSERT_NE(ctx, nullptr);
      uint8_t state;
      int16_t result = quitAfter(ctx, k, &state);
      MemoryHandle picture = info.picture, infoComment = info.comment;
      if (state == kStateFinish) {
        // The picture is complete; only the clean-up was left, and a quit does not undo it.
        EXPECT_EQ(result, kResultOk);
        std::vector<PixelWord> expected = PicturePixels(picture_);
        for (PixelWord& p : expected) p &= c.depth == 15 ? 0xF8F8F8 : 0xFFFFFF;
        EXPECT_EQ(PicturePixels(picture), expected);
        FreeGlobalBlock(picture);
        FreeGlobalBlock(infoComment);
      } else {
        EXPECT_EQ(result, kResultQuit);
        EXPECT_EQ(info.result, kResultQuit);
        EXPECT_EQ(picture, nullptr);
        EXPECT_EQ(infoComment, nullptr);
      }
      EXPECT_EQ(LiveBlockCount(), baseline_);
    }
  }
}

TEST_F(QuitTest, BeforeEveryStepOfASave) {
  const Bytes old = {'k', 'e', 'e', 'p'};
  std::string out = dir_.path("out.Z5");
  for (const Coding& c : kCodings) {
    SCOPED_TRACE(c.type);
    SaveInfo save = MakeSaveInfo(picture_, c.type, c.depth);
    char comment[] = "note";
    save.comment = comment;
    int steps = stepsOfAGoodRun([&] { return CreateSaveContext(dir_.path("out.bmp").c_str(), &save, 0, nullptr); });
    // picture, buffers, header, block header, rows, 4 rows a pass, passes, end, write, clean-up
    ASSERT_EQ(steps, std::strcmp(c.type, "Z5SS") == 0 ? 17 : 14);

    for (int k = 0; k < steps; ++k) {
      SCOPED_TRACE(testing::Message() << "quit before step " << k + 1);
      WriteFileBytes(out, old);
      CodecContext* ctx = CreateSaveContext(dir_.path("out.bmp").c_str(), &save, 0, nullptr);
      ASSERT_NE(ctx, nullptr);
      uint8_t state;
      int16_t result = quitAfter(ctx, k, &state);
      EXPECT_EQ(LiveBlockCount(), baseline_);
      if (state == kStateFinish) {
        // The file was written in the step before; the quit leaves that outcome as it is.
        EXPECT_EQ(result, kResultOk);
        EXPECT_NE(ReadFileBytes(out), old);
      } else {
        EXPECT_EQ(result, kResultQuit);
        EXPECT_EQ(ReadFileBytes(out), old);
        // Nothing but the old file: no temporary file is left beside it.
        auto entries = std::filesystem::directory_iterator(std::filesystem::path(out).parent_path());
        EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);
      }
    }
  }
}

}  // namespace
