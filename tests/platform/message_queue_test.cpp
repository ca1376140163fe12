#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

long millisecondsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Nothing else posts to the test thread, so a queue call that waited for a message would
// never return. Elapsed time proves nothing on a loaded machine; only a hang is a failure, and
// this ends the program with the test's name long before the test runner gives up on it.
class HangWatchdog {
 public:
  explicit HangWatchdog(std::string what) : what_(std::move(what)), thread_([this] { watch(); }) {}
  ~HangWatchdog() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> guard(lock_);
    if (!wake_.wait_for(guard, std::chrono::minutes(2), [this] { return done_; })) {
      std::fprintf(stderr, "%s hung in a queue call that must not wait\n", what_.c_str());
      std::fflush(stderr);
      std::abort();
    }
  }
  std::string what_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// Leaves the queue empty, so that one test's messages never reach the next.
std::vector<QueueMessage> drain() {
  std::vector<QueueMessage> taken;
  QueueMessage msg;
  while (TakeMessage(&msg)) taken.push_back(msg);
  return taken;
}

class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { drain(); }
  void TearDown() override { drain(); }
  // Made before SetUp and gone after TearDown, so that it covers their drains as well.
  HangWatchdog watchdog{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};
}

TEST_F(MessageQueueTest, RegisteredNamesMapToStableDistinctIds) {
  uint32_t pause = RegisterMessageName("ZAG5PAUSE");
  uint32_t other = RegisterMessageName("ZAG5PLATFORMTEST");
  EXPECT_NE(pause, 0u);
  EXPECT_NE(other, 0u);
  EXPECT_NE(pause, other);
  EXPECT_EQ(RegisterMessageName("ZAG5PAUSE"), pause);
  EXPECT_EQ(RegisterMessageName("ZAG5PLATFORMTEST"), other);
  EXPECT_EQ(RegisterMessageName("zag5Pause"), pause) << "letter case does not tell names apart";
  // Registered ids never collide with the fixed message numbers.
  EXPECT_GE(pause, 0xC000u);
  EXPECT_LE(pause, 0xFFFFu);
  EXPECT_EQ(RegisterMessageName(nullptr), 0u);
  EXPECT_EQ(RegisterMessageName(""), 0u);
}

TEST_F(MessageQueueTest, OwnThreadMessagesComeBackInOrder) {
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(PostToOwnThread(kFirstUserMessage + i, static_cast<uintptr_t>(100 + i), -i));
  std::vector<QueueMessage> taken = drain();
  ASSERT_EQ(taken.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(taken[i].window, nullptr);
    EXPECT_EQ(taken[i].message, kFirstUserMessage + i);
    EXPECT_EQ(taken[i].wParam, static_cast<uintptr_t>(100 + i));
    EXPECT_EQ(taken[i].lParam, -i);
  }
}

TEST_F(MessageQueueTest, QuitArrivesAfterThePostedMessagesWithItsExitCode) {
  ASSERT_TRUE(PostToOwnThread(kFirstUserMessage, 1, 0));
  PostQuit(7);
  ASSERT_TRUE(PostToOwnThread(kFirstUserMessage + 1, 2, 0));
  std::vector<QueueMessage> taken = drain();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].message, kFirstUserMessage);
  EXPECT_EQ(taken[1].message, kFirstUserMessage + 1);
  EXPECT_EQ(taken[2].message, kQuitMessage);
  EXPECT_EQ(taken[2].wParam, 7u);
}

// An empty queue as each way of reaching one leaves it: never used, drained of a posted
// message, and past a delivered quit.
TEST_F(MessageQueueTest, TakeMessageOnAnEmptyQueueReturnsFalseWithoutWaiting) {
  QueueMessage msg;
  EXPECT_FALSE(TakeMessage(&msg));

  ASSERT_TRUE(PostToOwnThread(kFirstUserMessage, 1, 0));
  ASSERT_TRUE(TakeMessage(&msg));
  EXPECT_FALSE(TakeMessage(&msg)) << "after the posted message was taken";

  PostQuit(3);
  ASSERT_TRUE(TakeMessage(&msg));
  ASSERT_EQ(msg.message, kQuitMessage);
  EXPECT_FALSE(TakeMessage(&msg)) << "the quit message is delivered once";
}

// The longest wait there is: only a waiting message can end it.
TEST_F(MessageQueueTest, WaitForMessageReturnsWhenAMessageIsWaiting) {
  ASSERT_TRUE(PostToOwnThread(kFirstUserMessage, 0, 0));
  WaitForMessage(UINT32_MAX);
  EXPECT_EQ(drain().size(), 1u);

  PostQuit(0);
  WaitForMessage(UINT32_MAX);
  EXPECT_EQ(drain().size(), 1u);
}

TEST_F(MessageQueueTest, WaitForMessageOnAnEmptyQueueWaitsForTheTimeout) {
  Clock::time_point start = Clock::now();
  WaitForMessage(200);
  // A busy machine only lengthens the wait; the lower bound is loose for timer granularity.
  EXPECT_GE(millisecondsSince(start), 100);
}

// Win32 dispatches to window procedures; the hook exists only in the portable build.
#ifndef _WIN32
namespace {
std::vector<QueueMessage> hooked;
void recordMessage(const QueueMessage& msg) { hooked.push_back(msg); }
}

TEST_F(MessageQueueTest, PortableDispatchGoesToTheHook) {
  hooked.clear();
  SetDispatchHook(recordMessage);
  ASSERT_TRUE(PostToOwnThread(kFirstUserMessage + 3, 42, 0));
  for (const QueueMessage& msg : drain()) DispatchQueuedMessage(msg);
  SetDispatchHook(nullptr);
  DispatchQueuedMessage(QueueMessage{nullptr, kFirstUserMessage, 0, 0, 0, 0, 0});
  ASSERT_EQ(hooked.size(), 1u);
  EXPECT_EQ(hooked[0].message, kFirstUserMessage + 3);
  EXPECT_EQ(hooked[0].wParam, 42u);
}
#endif
