// Damaged BMP files made from the fixtures: cut at every byte, or with one header field
// set to a value no sound file has. None gives a picture it should not, or leaks.
#include "image/bmp_reader.h"
#include "image/dib_layout.h"
#include "image/picture_limit.h"
#include "platform/memory.h"

#include "image_test_support.h"
#include "tests/support/block_count_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using testsupport::FixturePath;
using testsupport::TempFile;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using BmpMalformedTest = BlockCountTest;

// One of each way the reader takes: core header, run-length data, masks, top-down rows.
const char* const kFixtures[] = {"bits1.bmp", "bits4_os2.bmp", "bits8_rle.bmp", "bits16_v5.bmp", "bits24_topdown.bmp",
                                 "bits32_v5.bmp"};

// A file cut short gives no picture, unless what is cut is only what the reader never needs;
// then the picture is the whole file's.
TEST_F(BmpMalformedTest, TruncationAtEveryOffset) {
  for (const char* name : kFixtures) {
    std::vector<uint8_t> whole = ReadAll(FixturePath(name));
    ASSERT_FALSE(whole.empty()) << name;
    MemoryHandle full = LoadBmpHandle(FixturePath(name).c_str());
    ASSERT_NE(full, nullptr) << name;
    std::vector<uint8_t> expected = testsupport::BlockBytes(full);
    FreeGlobalBlock(full);
    for (size_t n = 0; n < whole.size(); ++n) {
      SCOPED_TRACE(testing::Message() << name << " cut at " << n);
      TempFile file(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
      MemoryHandle h = LoadBmpHandle(file.name().c_str());
      if (h) {
        EXPECT_EQ(testsupport::BlockBytes(h), expected);
      }
      FreeGlobalBlock(h);
      EXPECT_EQ(LiveBlockCount(), liveBefore);
    }
  }
}

void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) { WriteLe32(&b[at], v); }
void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) { WriteLe16(&b[at], v); }

// Header fields that no sound file holds: each is refused before anything is allocated.
TEST_F(BmpMalformedTest, ImpossibleHeaderFields) {
  constexpr size_t kInfo = 14;
  struct Case {
    const char* what;
    const char* fixture;
    void (*patch)(std::vector<uint8_t>&);
  } cases[] = {
      {"header size 0", "bits24.bmp", [](auto& b) { PutLe32(b, kInfo, 0); }},
      {"header size 39", "bits24.bmp", [](auto& b) { PutLe32(b, kInfo, 39); }},
      {"header size past the file", "bits24.bmp", [](auto& b) { PutLe32(b, kInfo, 1u << 20); }},
      {"header size 2^32 - 1", "bits8.bmp", [](auto& b) { PutLe32(b, kInfo, 0xFFFFFFFF); }},
      {"width 0", "bits24.bmp", [](auto& b) { PutLe32(b, kInfo + 4, 0); }},
      {"width -1", "bits24.bmp", [](auto& b) { PutLe32(b, kInfo + 4, 0xFFFFFFFF); }},
      {"width INT32_MIN", "bits24.bmp", [](auto& b) { PutLe32(b, kInfo + 4, 0x80000000); }},
      {"height 0", "bits24.bmp", [](auto& b) { PutLe32(b, kInfo + 8, 0); }},
      {"height INT32_MIN", "bits8.bmp", [](auto& b) { PutLe32(b, kInfo + 8, 0x80000000); }},
      {"top-down height larger than the file", "bits24.bmp", [](auto& b) { PutLe32(b, kInfo + 8, uint32_t(-100000)); }},
      {"biClrUsed 257", "bits8.bmp", [](auto& b) { PutLe32(b, kInfo + 32, 257); }},
      {"biClrUsed 2^32 - 1", "bits8.bmp", [](auto& b) { PutLe32(b, kInfo + 32, 0xFFFFFFFF); }},
      {"biClrUsed 2^16 at 24 bits", "bits24.bmp", [](auto& b) { PutLe32(b, kInfo + 32, 0x10000); }},
      {"bfOffBits at the end of the file", "bits24.bmp", [](auto& b) { PutLe32(b, 10, uint32_t(b.size())); }},
      {"bfOffBits 2^32 - 1", "bits8.bmp", [](auto& b) { PutLe32(b, 10, 0xFFFFFFFF); }},
      // Rows or pictures whose byte counts pass 32 bits.
      {"width 2^31 - 1 at 32 bits", "bits32_v5.bmp", [](auto& b) { PutLe32(b, kInfo + 4, 0x7FFFFFFF); }},
      {"rows of 2^31 bytes", "bits32_v5.bmp", [](auto& b) { PutLe32(b, kInfo + 4, 0x20000000); }},
      {"65536 x 65536 at 24 bits", "bits24.bmp",
       [](auto& b) { PutLe32(b, kInfo + 4, 0x10000); PutLe32(b, kInfo + 8, 0x10000); }},
      {"width x height x 8 past 32 bits, RLE", "bits8_rle.bmp",
       [](auto& b) { PutLe32(b, kInfo + 4, 0x10000); PutLe32(b, kInfo + 8, 0x10001); }},
      {"65535 x 65535 core header at 24 bits", "bits4_os2.bmp",
       [](auto& b) { PutLe16(b, kInfo + 4, 0xFFFF); PutLe16(b, kInfo + 6, 0xFFFF); PutLe16(b, kInfo + 10, 24); }},
      {"bit count 0", "bits24.bmp", [](auto& b) { PutLe16(b, kInfo + 14, 0); }},
      {"bit count 64", "bits24.bmp", [](auto& b) { PutLe16(b, kInfo + 14, 64); }},
      {"bit count 0xFFFF", "bits8.bmp", [](auto& b) { PutLe16(b, kInfo + 14, 0xFFFF); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = ReadAll(FixturePath(c.fixture));
    ASSERT_GT(bytes.size(), 54u);
    c.patch(bytes);
    TempFile file(bytes);
    long allocations = AllocationCount();
    MemoryHandle h = LoadBmpHandle(file.name().c_str());
    EXPECT_EQ(h, nullptr);
    FreeGlobalBlock(h);
    EXPECT_EQ(AllocationCount(), allocations);
  }
}

}  // namespace

// A picture larger than the process's picture limit is not read, however sound the file.
TEST(BmpLimit, PictureAboveTheLimitIsRefused) {
  std::string path = std::string(ZAG5_SOURCE_DIR) + "/tests/image/fixtures/photo_64x48.bmp";
  MemoryHandle within = LoadBmpHandle(path.c_str());
  ASSERT_NE(within, nullptr);
  size_t bytes = BlockSize(within);
  FreeGlobalBlock(within);
  uint64_t saved = PictureMemoryLimit();
  SetPictureMemoryLimit(bytes - 1);
  long before = LiveBlockCount();
  EXPECT_EQ(LoadBmpHandle(path.c_str()), nullptr);
  EXPECT_EQ(LiveBlockCount(), before);
  SetPictureMemoryLimit(bytes);
  MemoryHandle exact = LoadBmpHandle(path.c_str());
  EXPECT_NE(exact, nullptr);
  FreeGlobalBlock(exact);
  SetPictureMemoryLimit(saved);
}
