#include "platform/ticks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The counter is read between two readings of the steady clock, so however long a busy machine
// stretches the sleep, the ticks counted can be no more than the time that really passed.
TEST(TicksTest, TicksCountMillisecondsOfRealTime) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point before = Clock::now();
  uint32_t start = TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  uint32_t elapsed = TickCount() - start;
  long real = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count());
  // Slack for the counter's granularity, which can be tens of milliseconds.
  EXPECT_GE(elapsed, 100u);
  EXPECT_LE(long(elapsed), real + 50);
}
