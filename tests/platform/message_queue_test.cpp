#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

long millisecondsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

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

TEST_F(MessageQueueTest, TakeMessageOnAnEmptyQueueReturnsFalseAtOnce) {
  Clock::time_point start = Clock::now();
  QueueMessage msg;
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(TakeMessage(&msg));
  EXPECT_LT(millisecondsSince(start), 5000);
}

TEST_F(MessageQueueTest, WaitForMessageReturnsWhenAMessageIsWaiting) {
  ASSERT_TRUE(PostToOwnThread(kFirstUserMessage, 0, 0));
  Clock::time_point start = Clock::now();
  WaitForMessage(20000);
  EXPECT_LT(millisecondsSince(start), 10000);
  EXPECT_EQ(drain().size(), 1u);

  PostQuit(0);
  start = Clock::now();
  WaitForMessage(20000);
  EXPECT_LT(millisecondsSince(start), 10000);
  EXPECT_EQ(drain().size(), 1u);
}

TEST_F(MessageQueueTest, WaitForMessageOnAnEmptyQueueWaitsForTheTimeout) {
  Clock::time_point start = Clock::now();
  WaitForMessage(200);
  long waited = millisecondsSince(start);
  // Loose bounds: timer granularity can end the wait a little early.
  EXPECT_GE(waited, 100);
  EXPECT_LT(waited, 10000);
}

namespace {
std::vector<QueueMessage> hooked;
void recordMessage(const QueueMessage& msg) { hooked.push_back(msg); }
}

TEST_F(MessageQueueTest, PortableDispatchGoesToTheHook) {
#ifdef _WIN32
  GTEST_SKIP() << "Win32 dispatches to window procedures; the hook exists only in the portable build";
#endif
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
