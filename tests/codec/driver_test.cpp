// The cooperative driver on the thread's real message queue: pause, quit, synchronous runs.
#include "codec/zag5.h"
#include "platform/memory.h"
#include "platform/message_queue.h"
#include "platform/ticks.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {
// What the progress callback does at a chosen row.
struct Plan {
  int pass = 0;       // first progress number that triggers
  int row = 0;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  // A plan that only sets quit still posts one message 0 ahead of the quit; the run is expected to
  // take it off the queue.
  int posts = 1;
  bool quit = false;
  int quitCode = 0;
  // Counts every call, including those that do not match the plan.
  int calls = 0;
};
// The callback receives no user pointer, so it finds its instructions here.
Plan plan;

void actOnProgress(uint16_t first, uint16_t, uint16_t row, uint16_t) {
  ++plan.calls;
  if (first != plan.pass || row != plan.row) return;
  // The messages go in before the quit, so a pause takes effect first.
  for (int i = 0; i < plan.posts; ++i) PostToOwnThread(plan.message, plan.wParam, 0);
  if (plan.quit) PostQuit(plan.quitCode);
  // The driver looks at the queue once the tick count has moved on; make it so now.
  uint32_t tick = TickCount();
  while (TickCount() == tick) {
  }
}

// Everything waiting in the queue, in order.
std::vector<QueueMessage> drainQueue() {
  std::vector<QueueMessage> taken;
  QueueMessage msg;
  while (TakeMessage(&msg)) taken.push_back(msg);
  return taken;
}

// Three neighbouring pixels share a value and each row differs, for example (4, 2) gives 0x102030
// ^ 0x020202 = 0x122232.
PixelWord pattern(int x, int y) { return static_cast<PixelWord>((x / 3 * 0x102030) ^ (y * 0x010101)); }

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queue belongs to the thread and outlives a test, so leftovers of an earlier one must go
    // first.
    drainQueue();
    plan = Plan{};
    pause_ = RegisterMessageName("ZAG5PAUSE");
    picture_ = MakePicture(40, 30, pattern);
    // Taken after the picture is made, so TearDown has to compare before it frees the picture.
    baseline_ = LiveBlockCount();
  }
  void TearDown() override {
    EXPECT_EQ(LiveBlockCount(), baseline_);
    FreeGlobalBlock(picture_);
    drainQueue();
  }
  std::string saveFile(const char* type, const std::string& name) {
    SaveInfo info = MakeSaveInfo(picture_, type, 24);
    EXPECT_EQ(SavePicture(dir_.path(name).c_str(), &info, kFlagSynchronous, nullptr), kResultOk);
    // Saving puts the file under the extension .Z5 whatever was asked for, so "q.bmp" is found as
    // "q.Z5".
    return dir_.path(name.substr(0, name.rfind('.')) + ".Z5");
  }
  ScratchDir dir_;
  MemoryHandle picture_ = nullptr;
  uint32_t pause_ = 0;
  long baseline_ = 0;
};
}

TEST_F(DriverTest, PauseMessageIsRegistered) { EXPECT_GE(pause_, 0xC000u); }

TEST_F(DriverTest, TwoPausesLeaveTheResultUnchanged) {
  for (const char* type : {"Z5SF", "Z5SS"}) {
    std::string path = saveFile(type, std::string(type) + ".bmp");
    Bytes expected = ReadFileBytes(path);
    plan.pass = 1;
    plan.row = 5;
    plan.message = pause_;
    // The first message pauses the run and the second resumes it; with only one the run would stay
    // paused.
    plan.posts = 2;
    SaveInfo info = MakeSaveInfo(picture_, type, 24);
    ASSERT_EQ(SavePicture(dir_.path(std::string(type) + ".bmp").c_str(), &info, 0, actOnProgress), kResultOk);
    Bytes again = ReadFileBytes(path);
    ASSERT_EQ(again.size(), expected.size());
    // The four bytes from 102 to 105 may differ between two saves of the same picture, so they are
    // blanked in both before the comparison.
    std::fill(again.begin() + 102, again.begin() + 106, 0);
    std::fill(expected.begin() + 102, expected.begin() + 106, 0);
    EXPECT_EQ(again, expected) << type;
    EXPECT_TRUE(drainQueue().empty()) << "pause messages are not passed on";

    LoadInfo loaded;
    // The save has already counted its calls. The rest of the plan stays, so the load is paused
    // and resumed at row 5 as well.
    plan.calls = 0;
    ASSERT_EQ(LoadPicture(path.c_str(), &loaded, 0, actOnProgress), kResultOk);
    EXPECT_EQ(PicturePixels(loaded.picture), PicturePixels(picture_));
    // One call for each of the 30 rows, with none lost or repeated by the pause.
    EXPECT_EQ(plan.calls, 30);
    FreeGlobalBlock(loaded.picture);
  }
}

TEST_F(DriverTest, QuitDuringALoadEndsItAndIsPostedAgain) {
  std::string path = saveFile("Z5SS", "q.bmp");
  plan.pass = 1;
  plan.row = 10;
  plan.quit = true;
  plan.quitCode = 42;
  LoadInfo info;
  ASSERT_EQ(LoadPicture(path.c_str(), &info, 0, actOnProgress), kResultQuit);
  EXPECT_EQ(info.result, kResultQuit);
  EXPECT_EQ(MemoryHandle{info.picture}, nullptr);
  EXPECT_EQ(MemoryHandle{info.comment}, nullptr);
  EXPECT_LT(plan.calls, 30);
  std::vector<QueueMessage> left = drainQueue();
  // Only the quit remains, with its code, so that the caller's own message loop can still see it.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].message, kQuitMessage);
  EXPECT_EQ(left[0].wParam, 42u);
}

TEST_F(DriverTest, QuitWhilePausedStillEndsTheRun) {
  std::string path = saveFile("Z5SF", "p.bmp");
  plan.pass = 1;
  plan.row = 3;
  plan.message = pause_;
  plan.quit = true;
  plan.quitCode = 7;
  LoadInfo info;
  ASSERT_EQ(LoadPicture(path.c_str(), &info, 0, actOnProgress), kResultQuit);
  EXPECT_EQ(MemoryHandle{info.picture}, nullptr);
  // Rows count from 1, so the trigger at row 3 is the third call; a paused run makes no further
  // ones.
  EXPECT_EQ(plan.calls, 3);
  std::vector<QueueMessage> left = drainQueue();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].wParam, 7u);
}

TEST_F(DriverTest, QuitDuringASaveLeavesAnExistingFileAlone) {
  for (const char* type : {"Z5SF", "Z5SS"}) {
    std::string target = dir_.path("keep.Z5");
    Bytes existing = {'o', 'l', 'd'};
    WriteFileBytes(target, existing);
    plan = Plan{};
    // A Z5SS save reports a second pass, and the quit is placed there, in the middle of its 30
    // rows.
    plan.pass = std::strcmp(type, "Z5SS") == 0 ? 2 : 1;
    plan.row = 15;
    plan.quit = true;
    SaveInfo info = MakeSaveInfo(picture_, type, 24);
    ASSERT_EQ(SavePicture(dir_.path("keep.bmp").c_str(), &info, 0, actOnProgress), kResultQuit) << type;
    EXPECT_EQ(ReadFileBytes(target), existing) << type;
    // The quit was posted again by the run and would end the next save at once.
    drainQueue();
    std::filesystem::remove(std::filesystem::path(target));
    // Creates the one file that the directory count below expects.
    ASSERT_EQ(SavePicture(dir_.path("keep.bmp").c_str(), &info, 0, nullptr), kResultOk);
    // This quit is already waiting when the save starts, so it comes before any progress.
    PostQuit(0);
    ASSERT_EQ(SavePicture(dir_.path("gone.bmp").c_str(), &info, 0, nullptr), kResultQuit);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir_.path("gone.Z5")))) << type;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(dir_.path(""))),
                            std::filesystem::directory_iterator()),
              1)
        << "no partial file is left behind";
    drainQueue();
  }
}

TEST_F(DriverTest, SynchronousRunsLeaveMessagesInTheQueue) {
  std::string path = saveFile("Z5SF", "s.bmp");
  // In a run that reads the queue, this single pause would hold it up and the quit would end it; a
  // synchronous run must finish regardless.
  PostToOwnThread(pause_, 0, 0);
  PostToOwnThread(kFirstUserMessage + 5, 11, 22);
  PostQuit(3);
  LoadInfo info;
  ASSERT_EQ(LoadPicture(path.c_str(), &info, kFlagSynchronous, nullptr), kResultOk);
  FreeGlobalBlock(info.picture);
  std::vector<QueueMessage> left = drainQueue();
  // All three are still there, in the order in which they were posted.
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].message, pause_);
  EXPECT_EQ(left[1].message, kFirstUserMessage + 5);
  EXPECT_EQ(left[2].message, kQuitMessage);
  EXPECT_EQ(left[2].wParam, 3u);
}

#ifndef _WIN32
// Without windows the portable queue hands dispatched messages to the test's hook.
namespace {
// The hook is a plain function, so what it sees is collected here.
std::vector<uint32_t> dispatched;
void recordDispatch(const QueueMessage& msg) { dispatched.push_back(msg.message); }
}

TEST_F(DriverTest, OtherMessagesAreDispatchedDuringARun) {
  std::string path = saveFile("Z5SF", "d.bmp");
  dispatched.clear();
  SetDispatchHook(recordDispatch);
  plan.pass = 1;
  plan.row = 2;
  plan.message = kFirstUserMessage + 1;
  plan.posts = 3;
  LoadInfo info;
  ASSERT_EQ(LoadPicture(path.c_str(), &info, 0, actOnProgress), kResultOk);
  SetDispatchHook(nullptr);
  FreeGlobalBlock(info.picture);
  // Each of the three messages is dispatched exactly once.
  EXPECT_EQ(dispatched, (std::vector<uint32_t>(3, kFirstUserMessage + 1)));
}
#endif
