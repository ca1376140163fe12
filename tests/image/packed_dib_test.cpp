// Packed pictures handed over by other programs (the clipboard's form): a BMP file without its
// file header, read by the same rules as the file and never read past its end.
#include "image/bmp_reader.h"
#include "image/dib_layout.h"
#include "image/picture_limit.h"
#include "platform/memory.h"

#include "image_test_support.h"
#include "tests/support/block_count_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

using testsupport::FixturePath;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fixtures store their pixels right after their tables, as a packed picture does.
std::vector<uint8_t> PackedFromFixture(const char* name) {
  std::vector<uint8_t> file = ReadAll(FixturePath(name));
  if (file.size() < 14) return {};
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

// Reads from a heap copy of exactly `size` bytes, so that the sanitizer build sees any read
// past the end.
MemoryHandle ReadExact(const std::vector<uint8_t>& bytes, size_t size, PackedDibResult* result) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(copy.get(), bytes.data(), size);
  return ReadPackedDib(copy.get(), size, result);
}

using PackedDibTest = BlockCountTest;

// Every header version, masked pixels, top-down rows and run-length data give exactly the
// picture the BMP file reader makes of the same bytes.
TEST_F(PackedDibTest, GivesThePictureTheFileReaderGives) {
  const char* const fixtures[] = {"bits1.bmp",      "bits1_v4.bmp",     "bits4.bmp",     "bits4_os2.bmp",
                                  "bits8_v5.bmp",   "bits8_rle.bmp",    "bits24.bmp",    "bits24_v5.bmp",
                                  "bits24_topdown.bmp", "bits32_v5.bmp", "bits16_v5.bmp"};
  for (const char* name : fixtures) {
    SCOPED_TRACE(name);
    MemoryHandle fromFile = LoadBmpHandle(FixturePath(name).c_str());
    ASSERT_NE(fromFile, nullptr);
    std::vector<uint8_t> packed = PackedFromFixture(name);
    PackedDibResult result = PackedDibResult::kMalformed;
    MemoryHandle pasted = ReadExact(packed, packed.size(), &result);
    EXPECT_EQ(result, PackedDibResult::kOk);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(testsupport::BlockBytes(pasted), testsupport::BlockBytes(fromFile));
    const uint8_t* p = static_cast<const uint8_t*>(BlockLock(pasted));
    EXPECT_EQ(ReadLe32(p + kBiSize), 40u);
    EXPECT_GT(int32_t(ReadLe32(p + kBiHeight)), 0);
    EXPECT_EQ(ReadLe32(p + kBiCompression), 0u);
    BlockUnlock(pasted);
    FreeGlobalBlock(pasted);
    FreeGlobalBlock(fromFile);
  }
}

// A block cut anywhere is either refused as malformed or, when only bytes the reader never
// needs are cut, read whole; nothing past the cut is ever touched.
TEST_F(PackedDibTest, CutAnywhereIsRefusedOrWhole) {
  for (const char* name : {"bits4_os2.bmp", "bits8_rle.bmp", "bits16_v5.bmp", "bits24_topdown.bmp", "bits32_v5.bmp"}) {
    std::vector<uint8_t> packed = PackedFromFixture(name);
    PackedDibResult result;
    MemoryHandle whole = ReadExact(packed, packed.size(), &result);
    ASSERT_NE(whole, nullptr) << name;
    std::vector<uint8_t> expected = testsupport::BlockBytes(whole);
    FreeGlobalBlock(whole);
    for (size_t n = 0; n < packed.size(); ++n) {
      SCOPED_TRACE(testing::Message() << name << " cut at " << n);
      MemoryHandle h = ReadExact(packed, n, &result);
      if (h) {
        EXPECT_EQ(result, PackedDibResult::kOk);
        EXPECT_EQ(testsupport::BlockBytes(h), expected);
      } else {
        EXPECT_EQ(result, PackedDibResult::kMalformed);
      }
      FreeGlobalBlock(h);
    }
  }
}

TEST_F(PackedDibTest, HeadersThatPromiseMoreThanTheBlockHoldsAreMalformed) {
  struct Case {
    const char* what;
    void (*patch)(std::vector<uint8_t>&);
  } cases[] = {
      {"header size 0", [](auto& b) { WriteLe32(&b[0], 0); }},
      {"header size 39", [](auto& b) { WriteLe32(&b[0], 39); }},
      {"header size past the block", [](auto& b) { WriteLe32(&b[0], uint32_t(b.size() + 1)); }},
      {"header size 2^32-1", [](auto& b) { WriteLe32(&b[0], 0xFFFFFFFFu); }},
      {"one row more than the block holds", [](auto& b) { WriteLe32(&b[kBiHeight], ReadLe32(&b[kBiHeight]) + 1); }},
      {"a width whose rows pass 32 bits", [](auto& b) { WriteLe32(&b[kBiWidth], 0x40000000); }},
      {"height 0", [](auto& b) { WriteLe32(&b[kBiHeight], 0); }},
      {"table longer than the block", [](auto& b) { WriteLe16(&b[kBiBitCount], 8); }},
      {"an unknown coding", [](auto& b) { WriteLe32(&b[kBiCompression], 4); }},
  };
  std::vector<uint8_t> good = PackedFromFixture("bits24.bmp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.patch(bytes);
    long allocationsBefore = AllocationCount();
    PackedDibResult result = PackedDibResult::kOk;
    EXPECT_EQ(ReadExact(bytes, bytes.size(), &result), nullptr);
    EXPECT_EQ(result, PackedDibResult::kMalformed);
    EXPECT_EQ(AllocationCount(), allocationsBefore);
  }
  PackedDibResult result = PackedDibResult::kOk;
  EXPECT_EQ(ReadPackedDib(nullptr, 100, &result), nullptr);
  EXPECT_EQ(result, PackedDibResult::kMalformed);
  EXPECT_EQ(ReadExact(good, 3, &result), nullptr);
  EXPECT_EQ(result, PackedDibResult::kMalformed);
}

// A sound block that cannot be held is a shortage of memory, not a bad block.
TEST_F(PackedDibTest, NoMemoryIsToldApartFromMalformed) {
  std::vector<uint8_t> packed = PackedFromFixture("photo_64x48.bmp");
  PackedDibResult result = PackedDibResult::kOk;
  FailNthAllocation(1);
  EXPECT_EQ(ReadExact(packed, packed.size(), &result), nullptr);
  EXPECT_EQ(result, PackedDibResult::kNoMemory);
  FailNthAllocation(0);

  uint64_t saved = PictureMemoryLimit();
  SetPictureMemoryLimit(packed.size() - 1);
  EXPECT_EQ(ReadExact(packed, packed.size(), &result), nullptr);
  EXPECT_EQ(result, PackedDibResult::kNoMemory);
  SetPictureMemoryLimit(saved);
}

}  // namespace
