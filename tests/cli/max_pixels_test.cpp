// z5 decode --max-pixels: a canvas of more pixels is refused before it is loaded, one of
// exactly that many is decoded, and the option takes only pixel counts a header can name.
#include "tests/cli/picture_fixtures.h"
#include "tests/cli/z5_runner.h"
#include "tests/support/test_files.h"

#include "platform/files.h"

#include <gtest/gtest.h>

namespace {
TEST(MaxPixels, RefusesLargerCanvasesOnly) {
  ScratchDir dir;
  std::string bmp = dir.path("pic.bmp"), z5 = dir.path("pic.Z5"), out = dir.path("out.bmp");
  WriteFileBytes(bmp, BuildTestBmp(6, 5, 24, std::vector<uint32_t>(30, 0x123456), {}));
  ASSERT_EQ(RunZ5({"encode", bmp, "-o", z5}).status, 0);

  Z5Run over = RunZ5({"decode", z5, "-o", out, "--max-pixels", "29"});
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.err.find("the canvas is 6 x 5, more than --max-pixels 29 allows; nothing written"), std::string::npos)
      << over.err;
  EXPECT_FALSE(FileExists(out.c_str()));

  Z5Run exact = RunZ5({"decode", z5, "-o", out, "--max-pixels=30"});
  EXPECT_EQ(exact.status, 0) << exact.err;
  EXPECT_TRUE(FileExists(out.c_str()));

  for (const char* bad : {"0", "-1", "4294836226", "12345678901", "1e6", ""}) {
    SCOPED_TRACE(bad);
    Z5Run run = RunZ5({"decode", z5, "-o", out, std::string("--max-pixels=") + bad});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--max-pixels takes a number of pixels"), std::string::npos) << run.err;
  }
}
}  // namespace
