#include "platform/ticks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(TicksTest, TicksAdvanceWithTime) {
  uint32_t start = TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  uint32_t elapsed = TickCount() - start;
  // Loose bounds: the counter's granularity and a busy machine both blur the figure.
  EXPECT_GE(elapsed, 100u);
  EXPECT_LT(elapsed, 10000u);
}
