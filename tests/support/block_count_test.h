// The fixture of tests whose code takes memory blocks: each test gives back every block it
// took (a leak shows in the count), and an allocation failure a test set up ends with it.
#pragma once
#include "platform/memory.h"

#include <gtest/gtest.h>

class BlockCountTest : public ::testing::Test {
 protected:
  void SetUp() override { liveBefore = LiveBlockCount(); }
  void TearDown() override {
    FailNthAllocation(0);
    EXPECT_EQ(LiveBlockCount(), liveBefore);
  }
  long liveBefore = 0;
};
