// Reading headers and directories from files assembled byte by byte.
#include "codec/container.h"
#include "platform/memory.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// Assembles files in memory, writes them to a scratch directory and reads them back through
// ReadHeaderRecord, checking the header fields and the block directory that come out. A RecordView
// locks the returned handle and gives it to FreeHeaderRecord when it goes out of scope, so its
// record pointer is good only while the view lives. The fixture compares the number of live memory
// blocks before and after each test, which turns a record that was not fully freed into a failure.
// The last two tests need no file and call the text, byte order and block kind helpers directly.
struct RecordView {
  MemoryHandle handle = nullptr;
  HeaderRecord* record = nullptr;
  explicit RecordView(const std::string& path) : handle(ReadHeaderRecord(path.c_str())) {
    if (handle) record = static_cast<HeaderRecord*>(BlockLock(handle));
  }
  // Runs for a null handle too, as in the tests whose file has no header.
  ~RecordView() { FreeHeaderRecord(handle); }
};

FileLayout threeBlockFile() {
  FileLayout layout;
  layout.comment = "hello";
  // The values after the type are flag, width, height, x, y, value and reserved, then the payload.
  // The single payload byte gives a block length of 26 + 1 = 27.
  BlockLayout sf{"Z5SF", 1, 4, 2, 3, 5, 0xA1B2C3D4, 9, Bytes{0xC8}};
  // The lower-case first letter leaves only the 8 bytes of type and length before the payload, so
  // the length is 8 + 30 = 38.
  BlockLayout skipped{"x-ab", 0, 0, 0, 0, 0, 0, 0, Bytes(30, 0xEE)};
  BlockLayout ss{"Z5SS", 0, 2, 2, 0, 0, 0, 0, Bytes(300, 0)};
  layout.blocks = {sf, skipped, ss};
  return layout;
}

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { baseline_ = LiveBlockCount(); }
  // Views declared in the test body are already destroyed here, so their blocks no longer count.
  void TearDown() override { EXPECT_EQ(LiveBlockCount(), baseline_); }
  std::string write(const Bytes& bytes) {
    // Each call uses the same name, so a test that loops works on one file at a time.
    std::string path = dir_.path("file.z5");
    WriteFileBytes(path, bytes);
    return path;
  }
  ScratchDir dir_;
  long baseline_ = 0;
};
}

TEST_F(ContainerTest, ReadsFieldsAndDirectory) {
  RecordView view(write(BuildZag5File(threeBlockFile())));
  ASSERT_NE(view.record, nullptr);
  const HeaderRecord& r = *view.record;
  EXPECT_EQ(r.headerOffset, 0u);
  EXPECT_STREQ(r.magic, "Z5DT");
  // The text fields keep their padding blanks and gain a terminating 0.
  EXPECT_STREQ(r.artist, "artist            ");
  EXPECT_STREQ(r.subtitle, "sub     ");
  EXPECT_EQ(std::strlen(r.title), 30u);
  EXPECT_EQ(r.number, 7);
  EXPECT_EQ(r.timeStamp, 0x12345678u);
  EXPECT_EQ(r.depth, 24);
  EXPECT_EQ(r.width, 4);
  EXPECT_EQ(r.height, 2);
  ASSERT_NE(r.comment, nullptr);
  // Five letters and the terminating 0.
  EXPECT_EQ(BlockSize(r.comment), 6u);
  EXPECT_STREQ(static_cast<const char*>(BlockLock(r.comment)), "hello");
  BlockUnlock(r.comment);

  ASSERT_EQ(r.blockCount, 3);
  // The directory starts right after the comment, whose 0 byte is stored in the file as well.
  uint32_t first = kFileHeaderSize + 6;
  EXPECT_EQ(r.blocks[0].position, first);
  EXPECT_STREQ(r.blocks[0].blockType, "Z5SF");
  EXPECT_EQ(r.blocks[0].length, 27u);
  EXPECT_EQ(r.blocks[0].blockFlag, 1);
  EXPECT_EQ(r.blocks[0].blockWidth, 4);
  EXPECT_EQ(r.blocks[0].blockHeight, 2);
  EXPECT_EQ(r.blocks[0].blockX, 3);
  EXPECT_EQ(r.blocks[0].blockY, 5);
  EXPECT_EQ(r.blocks[0].blockValue, 0xA1B2C3D4u);
  EXPECT_EQ(r.blocks[0].reserved, 9u);
  // A block whose type starts with a lower-case letter has no block header.
  EXPECT_EQ(r.blocks[1].position, first + 27);
  EXPECT_EQ(r.blocks[1].length, 38u);
  EXPECT_EQ(r.blocks[1].blockWidth, 0);
  EXPECT_EQ(r.blocks[1].blockValue, 0u);
  EXPECT_EQ(r.blocks[2].position, first + 27 + 38);
  EXPECT_EQ(r.blocks[2].blockType[0], 'Z');
  // The entry after the last block has a zero type, so the array can be walked without blockCount.
  EXPECT_EQ(r.blocks[3].blockType[0], 0);
}

TEST_F(ContainerTest, PrefixShiftsEveryPosition) {
  FileLayout layout = threeBlockFile();
  // The filler must not look like a header, or the reader would stop at offset 0.
  layout.prefix = Bytes(kPrefixSize, 'q');
  RecordView view(write(BuildZag5File(layout)));
  ASSERT_NE(view.record, nullptr);
  EXPECT_EQ(view.record->headerOffset, kPrefixSize);
  ASSERT_EQ(view.record->blockCount, 3);
  // Positions count from the start of the file, not from the header.
  EXPECT_EQ(view.record->blocks[0].position, kPrefixSize + kFileHeaderSize + 6);
}

TEST_F(ContainerTest, MagicAtZeroWinsOverPrefix) {
  FileLayout inner = threeBlockFile();
  inner.number = 99;
  Bytes innerBytes = BuildZag5File(inner);
  FileLayout outer;
  outer.comment = std::string(kPrefixSize, 'c');   // puts a second header at offset 128
  Bytes bytes = BuildZag5File(outer);
  // Cutting the outer file at kPrefixSize puts the inner header exactly where a prefixed one would
  // be, so both places hold a valid magic.
  bytes.resize(kPrefixSize);
  bytes.insert(bytes.end(), innerBytes.begin(), innerBytes.end());
  RecordView view(write(bytes));
  ASSERT_NE(view.record, nullptr);
  EXPECT_EQ(view.record->headerOffset, 0u);
  // 7 is the number a FileLayout has by default; 99 would mean that the inner header was read.
  EXPECT_EQ(view.record->number, 7);
}

TEST_F(ContainerTest, NoMagicGivesNoRecord) {
  Bytes bytes = BuildZag5File(threeBlockFile());
  // The second place to look fails too: the comment starts at offset 124, so offset 128 holds the
  // "o" of "hello" and its 0 byte, not a magic.
  bytes[0] = 'X';
  EXPECT_EQ(ReadHeaderRecord(write(bytes).c_str()), nullptr);
  EXPECT_EQ(ReadHeaderRecord(dir_.path("missing.z5").c_str()), nullptr);
}

TEST_F(ContainerTest, PaletteExtension) {
  struct Case {
    uint16_t count;
    // The block is 3 + 3 * (count + 1) bytes, three more than the file stores: 6 for no entries
    // and 12 for two.
    size_t blockBytes;
  } cases[] = {{0, 6}, {2, 12}};
  for (const Case& c : cases) {
    FileLayout layout = threeBlockFile();
    layout.headerFlags = 1;
    // The count is stored high byte first.
    layout.paletteExtension = {0x42, uint8_t(c.count >> 8), uint8_t(c.count)};
    for (int i = 0; i < 3 * c.count; ++i) layout.paletteExtension.push_back(uint8_t(i + 1));
    RecordView view(write(BuildZag5File(layout)));
    ASSERT_NE(view.record, nullptr);
    ASSERT_NE(view.record->palette, nullptr);
    EXPECT_EQ(BlockSize(view.record->palette), c.blockBytes);
    const uint8_t* p = static_cast<const uint8_t*>(BlockLock(view.record->palette));
    uint16_t count;
    // The count sits at an odd offset, so it is copied out rather than read through a pointer. By
    // now it is in the machine's own byte order.
    std::memcpy(&count, p + 1, 2);
    EXPECT_EQ(p[0], 0x42);
    EXPECT_EQ(count, c.count);
    if (c.count) {
      // The entries were filled with 1, 2, 3 and so on, so for two entries p[8] must be 6, which
      // shows that the last byte arrived.
      EXPECT_EQ(p[3 + 3 * c.count - 1], 3 * c.count);
    }
    BlockUnlock(view.record->palette);
    // The directory is found only if the reader skipped exactly the bytes of the extension.
    EXPECT_EQ(view.record->blockCount, 3);
  }
}

TEST_F(ContainerTest, Comments) {
  for (size_t length : {size_t(0), size_t(1), size_t(10000)}) {
    FileLayout layout = threeBlockFile();
    layout.comment = std::string(length, 'm');
    RecordView view(write(BuildZag5File(layout)));
    ASSERT_NE(view.record, nullptr);
    if (length == 0) {
      // An empty comment gives no block at all, not a block with just a 0.
      EXPECT_EQ(view.record->comment, nullptr);
    } else {
      ASSERT_NE(view.record->comment, nullptr);
      EXPECT_EQ(BlockSize(view.record->comment), length + 1);
    }
    EXPECT_EQ(view.record->blockCount, 3);
  }
}

TEST_F(ContainerTest, OnlyTheEndEntry) {
  FileLayout layout;
  RecordView view(write(BuildZag5File(layout)));
  ASSERT_NE(view.record, nullptr);
  EXPECT_EQ(view.record->blockCount, 0);
}

TEST_F(ContainerTest, LengthBelowMinimumEndsTheDirectory) {
  struct Case {
    const char* type;
    int64_t length;
    // 1 means that the directory ended before the altered middle block, 3 that reading went on
    // past it. The least length is 26 with a block header and 8 for a type that starts with a
    // lower-case letter; "9abc" shows that a length of 0 ends it for a digit too.
    int16_t blocks;
  } cases[] = {{"Z5SS", 25, 1}, {"Z5SS", 26, 3}, {"Q5ZZ", 0, 1}, {"x-ab", 7, 1}, {"x-ab", 8, 3}, {"9abc", 0, 1}};
  for (const Case& c : cases) {
    FileLayout layout = threeBlockFile();
    layout.blocks[1] = BlockLayout{};
    layout.blocks[1].type = c.type;
    // Replaces only the length written in the entry; the bytes that follow stay as they are.
    layout.blocks[1].lengthOverride = c.length;
    if (c.length > 26) layout.blocks[1].payload.resize(static_cast<size_t>(c.length) - 26);
    RecordView view(write(BuildZag5File(layout)));
    ASSERT_NE(view.record, nullptr) << c.type << " " << c.length;
    EXPECT_EQ(view.record->blockCount, c.blocks) << c.type << " " << c.length;
  }
}

TEST_F(ContainerTest, BlockBeyondTheEndOfTheFileIsTheLast) {
  FileLayout layout = threeBlockFile();
  layout.blocks[1].lengthOverride = 0x7FFFFFFF;
  RecordView view(write(BuildZag5File(layout)));
  ASSERT_NE(view.record, nullptr);
  // The overlong block itself still counts; the third block cannot be reached behind it.
  EXPECT_EQ(view.record->blockCount, 2);
  EXPECT_EQ(view.record->blocks[2].blockType[0], 0);
}

// Every truncation either has no header (it ends inside header or comment) or keeps a
// prefix of the directory; nothing leaks, nothing is read outside the file.
TEST_F(ContainerTest, TruncationAtEveryOffset) {
  Bytes full = BuildZag5File(threeBlockFile());
  // A file cut exactly here has a whole header and comment but no directory, and still gives a
  // record.
  size_t commentEnd = kFileHeaderSize + 6;
  for (size_t length = 0; length < full.size(); ++length) {
    RecordView view(write(Bytes(full.begin(), full.begin() + static_cast<long>(length))));
    if (length < commentEnd) {
      EXPECT_EQ(view.record, nullptr) << length;
      continue;
    }
    ASSERT_NE(view.record, nullptr) << length;
    EXPECT_LE(view.record->blockCount, 3) << length;
    // However the directory was cut, the entry at blockCount must be the zero end mark.
    EXPECT_EQ(view.record->blocks[view.record->blockCount].blockType[0], 0) << length;
  }
}

TEST_F(ContainerTest, ManyBlocksStopAtTheRecordLimit) {
  FileLayout layout;
  BlockLayout tiny;
  tiny.type = "zzzz";
  // More blocks than a signed 16-bit count can hold, whose largest value is 32767.
  layout.blocks.assign(40000, tiny);
  RecordView view(write(BuildZag5File(layout)));
  ASSERT_NE(view.record, nullptr);
  EXPECT_EQ(view.record->blockCount, 32767);
}

TEST(ContainerText, CopyFixedTextAndPadText) {
  char fixed[6];
  // The width of 5 leaves the sixth byte for the terminator.
  CopyFixedText(fixed, "abcdefgh", 5);
  EXPECT_STREQ(fixed, "abcde");

  struct Case {
    const char* text;
    size_t width;
    const char* field;
  } cases[] = {{"SAMPLE", 8, "SAMPLE  "}, {"ABCDEFGHIJ", 8, "ABCDEFGH"}, {"", 4, "    "}, {"exact", 5, "exact"}};
  for (const Case& c : cases) {
    char field[16];
    // The filler shows whether PadText writes beyond the width.
    std::memset(field, '#', sizeof field);
    PadText(field, c.text, c.width);
    EXPECT_EQ(std::string(field, c.width), c.field);
    EXPECT_EQ(field[c.width], '#') << "no terminator is written";
  }
}

TEST(ContainerText, ByteOrderAndBlockKinds) {
  EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
  EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
  EXPECT_EQ(BlockKindOf("\0\0\0\0"), 0);
  EXPECT_EQ(BlockKindOf("Z5BI"), 1);
  EXPECT_EQ(BlockKindOf("Z5BM"), 2);
  EXPECT_EQ(BlockKindOf("Z5SF"), 3);
  EXPECT_EQ(BlockKindOf("Z5SS"), 4);
  // Types are compared with regard to case, and an unknown one gives 0xFF, apart from the 0 of the
  // end entry.
  EXPECT_EQ(BlockKindOf("z5ss"), 0xFF);
}
