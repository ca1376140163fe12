// Loads and saves through the entry points: file layout, progress, failures and clean-up.
#include "codec/container.h"
#include "codec/zag5.h"
#include "platform/memory.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <tuple>

namespace {
using Progress = std::tuple<int, int, int, int>;
// The progress callback is a plain function with no user pointer, so what it receives has to go to
// a variable outside the fixture. SetUp empties it for each test; a test that saves several times
// clears it itself between saves.
std::vector<Progress> progressSeen;
void recordProgress(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { progressSeen.emplace_back(a, b, c, d); }

// Each test gets its own scratch directory and a leak check. A handle a test obtains must be
// passed to own() once or freed by the test itself, since TearDown frees what is listed and then
// compares the live blocks with the count from SetUp.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = LiveBlockCount();
    progressSeen.clear();
  }
  // The listed handles are freed before the count is compared, or the test's own pictures would
  // show up as leaks. The list can hold null handles, because load() records picture and comment
  // after a failed load too.
  void TearDown() override {
    for (MemoryHandle h : owned_) FreeGlobalBlock(h);
    EXPECT_EQ(LiveBlockCount(), baseline_);
  }
  MemoryHandle own(MemoryHandle h) {
    owned_.push_back(h);
    return h;
  }
  // Saves synchronously under `name` and returns the written file's bytes.
  Bytes save(const SaveInfo& info, const std::string& name, int16_t expected = kResultOk) {
    EXPECT_EQ(SavePicture(dir_.path(name).c_str(), &info, kFlagSynchronous, nullptr), expected);
    return ReadFileBytes(dir_.path(savedName(name)));
  }
  // Mirrors the library's naming: what follows the last dot is replaced by an upper-case
  // extension, or the extension is appended if there is no dot. So a save to "p.z5" is read back
  // from "p.Z5", which matters where file names are case-sensitive.
  static std::string savedName(const std::string& name) {
    size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".Z5";
  }
  LoadInfo load(const std::string& path, int16_t expected = kResultOk, ProgressCallback progress = nullptr) {
    LoadInfo info;
    // The struct is filled with junk so that a field LoadPicture fails to set is noticed. It has
    // to write the size, the result and both handles itself, even when the load fails, as own()
    // takes the handles in either case.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(LoadPicture(path.c_str(), &info, kFlagSynchronous, progress), expected);
    EXPECT_EQ(info.size, 128u);
    EXPECT_EQ(info.result, expected);
    own(info.picture);
    own(info.comment);
    return info;
  }
  ScratchDir dir_;
  std::vector<MemoryHandle> owned_;
  long baseline_ = 0;
};

// Unsigned multiplication wraps, which gives repeatable pixels with little pattern to compress.
// The values also use bits above the 24 of a colour, so a test that compares with noise() directly
// must mask them off.
PixelWord noise(int x, int y) { return static_cast<PixelWord>((x * 2654435761u) ^ (y * 40503u) ^ (x * y * 97u)); }
}

// Loads and saves have separate texts: code 6 means something different in each. A code without a
// text gives an empty string, not null, which EXPECT_STREQ tells apart.
TEST_F(PipelineTest, LibraryVersionAndMessages) {
  EXPECT_EQ(LibraryVersion(), 96);
  EXPECT_STREQ(LoadMessage(6), "ZAG5 データではありません。");
  EXPECT_STREQ(SaveMessage(6), "DIB データが不正です。");
  EXPECT_STREQ(LoadMessage(0), "");
  EXPECT_STREQ(SaveMessage(8), "");
}

// The layout of a written file, on the smallest pictures whose payloads are known bytes.
TEST_F(PipelineTest, SmallPicturesAreWrittenByteForByte) {
  struct Case {
    int width, height;
    PixelWord colour;
    Bytes payload;
  } cases[] = {
      {2, 2, 0x000000, {0xC8}},
      {1, 1, 0xFF0000, {0x3F, 0xC0, 0x00, 0x00}},
      {1, 1, 0x000000, {0x80}},
  };
  for (const Case& c : cases) {
    MemoryHandle picture = own(MakePicture(c.width, c.height, [&](int, int) { return c.colour; }));
    SaveInfo info = MakeSaveInfo(picture, "Z5SF", 24);
    auto before = std::chrono::system_clock::now();
    Bytes file = save(info, "SAMPLE.BMP");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(SavedPayload(file), c.payload);

    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'Z', '5', 'D', 'T'}));
    // This test sets no artist, and the field then holds a fixed ten-byte text padded with eight
    // spaces to its 18 bytes.
    EXPECT_EQ(std::string(file.begin() + 4, file.begin() + 22), "(\x8d\xec\x8e\xd2\x95\x73\x96\xbe)        ");
    EXPECT_EQ(std::string(file.begin() + 22, file.begin() + 30), "SAMPLE  ");
    EXPECT_EQ(std::string(file.begin() + 64, file.begin() + 80), "ZAG5.DLL ver0.60");
    EXPECT_EQ((Bytes(file.begin() + 94, file.begin() + 98)), (Bytes{13, 10, 0x1A, 0}));
    EXPECT_EQ(ReadBigEndian16(&file[110]), 24);
    EXPECT_EQ(ReadBigEndian16(&file[116]), c.width);
    EXPECT_EQ(ReadBigEndian16(&file[118]), c.height);
    // No comment: the directory starts right behind the single 0 byte.
    EXPECT_EQ(ReadBigEndian32(&file[106]), 125u);
    EXPECT_EQ(file[124], 0);
    EXPECT_EQ(std::string(file.begin() + 125, file.begin() + 129), "Z5SF");
    uint32_t blockLength = ReadBigEndian32(&file[129]);
    // The stored length covers the whole block, including its type and the length field itself: 26
    // header bytes plus the payload. For the black 2 by 2 picture that is 27, and the file has 124
    // + 1 + 27 + 8 = 160 bytes, the last eight being the zeros that end the directory.
    EXPECT_EQ(blockLength, 26 + c.payload.size());
    EXPECT_EQ(file.size(), 124 + 0 + 1 + blockLength + 8);
    EXPECT_EQ(Bytes(file.end() - 8, file.end()), Bytes(8, 0));

    // The header's time is the file's time, and it is now.
    uint32_t stamp = ReadBigEndian32(&file[102]);
    auto written = std::filesystem::last_write_time(std::filesystem::path(dir_.path("SAMPLE.Z5")));
    auto writtenSystem = std::chrono::time_point_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(written));
    EXPECT_EQ(static_cast<int64_t>(writtenSystem.time_since_epoch().count()), static_cast<int64_t>(stamp));
    // The stamp has whole seconds, so the start time is cut to seconds too, and one more second of
    // slack is left for a file clock that runs slightly behind the system clock.
    EXPECT_GE(static_cast<int64_t>(stamp),
              std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count() - 1);
  }
}

TEST_F(PipelineTest, HeaderFieldsFromTheSaveInfo) {
  MemoryHandle picture = own(MakePicture(100, 50, noise));
  SaveInfo info = MakeSaveInfo(picture, "Z5SF", 24);
  std::strcpy(info.artist, "someone");
  // Thirty characters fill the title field from byte 32 up to byte 62 exactly, so this checks that
  // the last one is neither cut off nor replaced by a terminator.
  std::memset(info.title, 'T', 30);
  info.title[30] = 0;
  info.number = 0x1234;
  info.aspectX = 3;
  info.aspectY = 2;
  info.blockX = 10;
  info.blockY = 5;
  info.blockFlag = 7;
  info.blockValue = 0xCAFEBABE;
  char comment[] = "a comment";
  info.comment = comment;
  Bytes file = save(info, "NAME.BMP");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(std::string(file.begin() + 4, file.begin() + 22), "someone           ");
  EXPECT_EQ(std::string(file.begin() + 22, file.begin() + 30), "NAME    ");
  EXPECT_EQ(std::string(file.begin() + 32, file.begin() + 62), std::string(30, 'T'));
  EXPECT_EQ(ReadBigEndian16(&file[100]), 0x1234);
  EXPECT_EQ(ReadBigEndian16(&file[112]), 3);
  EXPECT_EQ(ReadBigEndian16(&file[114]), 2);
  // The canvas is made large enough for the shifted block: 10 + 100 columns and 5 + 50 rows. The
  // block header further down keeps the picture's own 100 by 50.
  EXPECT_EQ(ReadBigEndian16(&file[116]), 110);
  EXPECT_EQ(ReadBigEndian16(&file[118]), 55);
  // The comment is stored with its terminating zero, and sizeof counts that too: 9 characters + 1
  // put the directory at 134. An absent comment still takes the one zero byte, hence the 125 in
  // the files without one.
  size_t block = 124 + sizeof comment;
  EXPECT_EQ(ReadBigEndian32(&file[106]), block);
  EXPECT_EQ(std::string(file.begin() + 124, file.begin() + 133), "a comment");
  const uint8_t* h = &file[block];
  // The flag is reduced to 0 or 1 on its way into the file: the 7 set above is stored as 1.
  EXPECT_EQ(ReadBigEndian16(h + 8), 1);
  EXPECT_EQ(ReadBigEndian16(h + 10), 100);
  EXPECT_EQ(ReadBigEndian16(h + 12), 50);
  EXPECT_EQ(ReadBigEndian16(h + 14), 10);
  EXPECT_EQ(ReadBigEndian16(h + 16), 5);
  EXPECT_EQ(ReadBigEndian32(h + 18), 0xCAFEBABEu);
  EXPECT_EQ(file.size(), 124 + sizeof comment + ReadBigEndian32(h + 4) + 8);

  // The block lands at its place on the canvas; what it does not cover is black.
  LoadInfo loaded = load(dir_.path("NAME.Z5"));
  EXPECT_EQ(loaded.width, 110);
  EXPECT_EQ(loaded.height, 55);
  EXPECT_EQ(loaded.number, 0x1234);
  EXPECT_EQ(std::string(loaded.artist), "someone           ");
  ASSERT_NE(MemoryHandle{loaded.comment}, nullptr);
  EXPECT_STREQ(static_cast<const char*>(BlockLock(loaded.comment)), "a comment");
  BlockUnlock(loaded.comment);
  std::vector<PixelWord> pixels = PicturePixels(loaded.picture);
  for (int y = 0; y < 55; ++y)
    for (int x = 0; x < 110; ++x) {
      // Canvas coordinates are turned back into picture coordinates: pixel (12, 7), at index 7 *
      // 110 + 12 = 782, must equal noise(2, 2).
      PixelWord expected = (x >= 10 && y >= 5) ? noise(x - 10, y - 5) & 0xFFFFFF : 0;
      ASSERT_EQ(pixels[static_cast<size_t>(y) * 110 + static_cast<size_t>(x)], expected) << x << "," << y;
    }
}

TEST_F(PipelineTest, SavedNameAndSubtitle) {
  // The subtitle is the name up to its last dot, cut or padded to eight bytes in the file's own
  // text encoding. The two Japanese characters take two bytes each there, leaving four spaces, and
  // a character that encoding lacks becomes one underscore although it has two bytes in UTF-8. The
  // name on disk keeps its original characters.
  struct Case {
    std::string given, written, subtitle;
  } cases[] = {
      {"NAME.BMP", "NAME.Z5", "NAME    "},
      {"noext", "noext.Z5", "noext   "},
      {"ABCDEFGHIJ.z5", "ABCDEFGHIJ.Z5", "ABCDEFGH"},
      {"multi.dot.name.png", "multi.dot.name.Z5", "multi.do"},
      {"写真.bmp", "写真.Z5", "\x8e\xca\x90\x5e    "},
      {"\xc3\xa9t\xc3\xa9.bmp", "\xc3\xa9t\xc3\xa9.Z5", "_t_     "},
  };
  MemoryHandle picture = own(MakePicture(3, 2, noise));
  for (const Case& c : cases) {
    SaveInfo info = MakeSaveInfo(picture, "Z5SS", 24);
    // SavePicture is called directly and the written names are spelled out in the table, so this
    // test checks the naming rule without relying on savedName().
    ASSERT_EQ(SavePicture(dir_.path(c.given).c_str(), &info, kFlagSynchronous, nullptr), kResultOk) << c.given;
    Bytes file = ReadFileBytes(dir_.path(c.written));
    ASSERT_GE(file.size(), 30u) << c.given;
    EXPECT_EQ(std::string(file.begin() + 22, file.begin() + 30), c.subtitle) << c.given;
  }
}

TEST_F(PipelineTest, LongPathsWork) {
  std::string name = std::string(150, 'n') + ".bmp";
  MemoryHandle picture = own(MakePicture(5, 5, noise));
  SaveInfo info = MakeSaveInfo(picture, "Z5SF", 24);
  ASSERT_EQ(SavePicture(dir_.path(name).c_str(), &info, kFlagSynchronous, nullptr), kResultOk);
  LoadInfo loaded = load(dir_.path(std::string(150, 'n') + ".Z5"));
  EXPECT_EQ(PicturePixels(loaded.picture), PicturePixels(picture));
}

TEST_F(PipelineTest, SaveProgress) {
  MemoryHandle picture = own(MakePicture(4, 3, noise));
  for (const char* type : {"Z5SF", "Z5SS"}) {
    progressSeen.clear();
    SaveInfo info = MakeSaveInfo(picture, type, 24);
    ASSERT_EQ(SavePicture(dir_.path("p.z5").c_str(), &info, kFlagSynchronous, recordProgress), kResultOk);
    std::vector<Progress> expected;
    // Z5SS goes over the rows twice, first to count and then to code, so a picture of three rows
    // reports (1,2,1,3) to (1,2,3,3) and then (2,2,1,3) to (2,2,3,3). Z5SF reports one pass of
    // three.
    int passes = std::strcmp(type, "Z5SS") == 0 ? 2 : 1;
    for (int pass = 1; pass <= passes; ++pass)
      for (int r = 1; r <= 3; ++r) expected.emplace_back(pass, passes, r, 3);
    EXPECT_EQ(progressSeen, expected) << type;
  }
}

TEST_F(PipelineTest, LoadProgressCountsSkippedBlocks) {
  MemoryHandle picture = own(MakePicture(4, 3, noise));
  SaveInfo info = MakeSaveInfo(picture, "Z5SS", 24);
  Bytes saved = save(info, "p.z5");
  // Put an unknown block in front of the saved one.
  BlockLayout unknown;
  unknown.type = "mine";
  unknown.payload = Bytes(5, 1);
  Bytes extra = BuildBlock(unknown);
  // Offset 125 is where the directory starts in a file without a comment. The header needs no
  // change, because it stores where the directory starts, and that place stays the same.
  saved.insert(saved.begin() + 125, extra.begin(), extra.end());
  WriteFileBytes(dir_.path("two.z5"), saved);
  LoadInfo loaded = load(dir_.path("two.z5"), kResultOk, recordProgress);
  // In a load the first two numbers are the block's position and the number of blocks. The skipped
  // block makes no calls of its own but is counted, so the picture's rows are reported as block 2
  // of 2.
  EXPECT_EQ(progressSeen, (std::vector<Progress>{{2, 2, 1, 3}, {2, 2, 2, 3}, {2, 2, 3, 3}}));
  EXPECT_EQ(PicturePixels(loaded.picture), PicturePixels(picture));
}

TEST_F(PipelineTest, EmptyDirectoryGivesABlackCanvas) {
  FileLayout layout;
  layout.width = 5;
  layout.height = 3;
  WriteFileBytes(dir_.path("empty.z5"), BuildZag5File(layout));
  LoadInfo loaded = load(dir_.path("empty.z5"));
  EXPECT_EQ(PicturePixels(loaded.picture), std::vector<PixelWord>(15, 0));
  EXPECT_EQ(MemoryHandle{loaded.comment}, nullptr);
}

// After a load the caller owns the picture and the comment, and nothing else.
TEST_F(PipelineTest, ALoadHandsOverExactlyPictureAndComment) {
  MemoryHandle picture = own(MakePicture(6, 4, noise));
  SaveInfo info = MakeSaveInfo(picture, "Z5SF", 15);
  char comment[] = "kept";
  info.comment = comment;
  save(info, "c.z5");
  long before = LiveBlockCount();
  LoadInfo loaded = load(dir_.path("c.Z5"));
  EXPECT_EQ(LiveBlockCount(), before + 2);
  EXPECT_EQ(loaded.depth, 15);
}

// A picture without pixels is still a valid one: both codings must save and load it, and a zero in
// one direction must not clear the other, so 4 by 0 comes back as 4 by 0.
TEST_F(PipelineTest, HeightZeroAndWidthZeroPictures) {
  for (auto [w, h] : {std::pair{4, 0}, std::pair{0, 3}, std::pair{0, 0}}) {
    for (const char* type : {"Z5SF", "Z5SS"}) {
      MemoryHandle picture = own(MakePicture(w, h, noise));
      SaveInfo info = MakeSaveInfo(picture, type, 24);
      save(info, "z.z5");
      LoadInfo loaded = load(dir_.path("z.Z5"));
      EXPECT_EQ(loaded.width, w);
      EXPECT_EQ(loaded.height, h);
    }
  }
}

TEST_F(PipelineTest, Depth15IgnoresTheLowBits) {
  MemoryHandle a = own(MakePicture(9, 7, noise));
  // The second picture shares the upper five bits of each channel with the first and has fixed low
  // bits, so at depth 15 both must code alike. A channel of 0xF2, for example, becomes 0xF5 here,
  // and both reduce to 0xF0.
  MemoryHandle b = own(MakePicture(9, 7, [](int x, int y) { return (noise(x, y) & 0xF8F8F8) | 0x050307; }));
  for (const char* type : {"Z5SF", "Z5SS"}) {
    Bytes first = save(MakeSaveInfo(a, type, 15), "a.z5");
    Bytes second = save(MakeSaveInfo(b, type, 15), "b.z5");
    ASSERT_EQ(first.size(), second.size());
    // The two saves may fall into different seconds, so the time stamp is blanked, and below it
    // the first letter of the stored name, the only one in which "a" and "b" differ.
    std::fill(first.begin() + 102, first.begin() + 106, 0);
    std::fill(second.begin() + 102, second.begin() + 106, 0);
    first[22] = second[22] = 0;
    EXPECT_EQ(first, second) << type;
  }
}

TEST_F(PipelineTest, RefusedCallsLeaveTheLoadInfoAlone) {
  LoadInfo info;
  std::memset(&info, 0x5A, sizeof info);
  LoadInfo untouched = info;
  EXPECT_EQ(LoadPicture(nullptr, &info, 0, nullptr), kResultBadArguments);
  EXPECT_EQ(LoadPicture("x.z5", nullptr, 0, nullptr), kResultBadArguments);
  EXPECT_EQ(LoadPicture("x.z5", &info, kFlagMustBeClear, nullptr), kResultBadArguments);
  // A refused call must not write a single byte, not even the size or the result. That differs
  // from a load that starts and then fails, where load() expects both to be filled in.
  EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
  SaveInfo save{};
  EXPECT_EQ(SavePicture(nullptr, &save, 0, nullptr), kResultBadArguments);
  EXPECT_EQ(SavePicture("x.z5", nullptr, 0, nullptr), kResultBadArguments);
  // The zeroed SaveInfo has no picture either, yet the answer is bad arguments and not bad data,
  // so the flags have to be checked before the picture.
  EXPECT_EQ(SavePicture("x.z5", &save, kFlagMustBeClear | kFlagSynchronous, nullptr), kResultBadArguments);
}

TEST_F(PipelineTest, LoadFailures) {
  MemoryHandle picture = own(MakePicture(4, 3, noise));
  Bytes good = save(MakeSaveInfo(picture, "Z5SS", 24), "good.z5");
  BlockLayout bm;
  bm.type = "Z5BM";
  bm.width = 4;
  bm.height = 3;
  FileLayout withBm;
  withBm.blocks = {bm};
  Bytes bmFirst = BuildZag5File(withBm);
  // Cutting the eight closing zeros lets the good file's block and end marker follow. The Z5BM
  // block must then fail the load although a readable picture comes after it; it is not skipped
  // like a block of unknown type.
  bmFirst.resize(bmFirst.size() - 8);
  bmFirst.insert(bmFirst.end(), good.begin() + 125, good.end());
  FileLayout depth8;
  depth8.depth = 8;
  FileLayout wide;
  BlockLayout wideBlock;
  wideBlock.type = "Z5SF";
  wideBlock.width = 5;
  wideBlock.height = 1;
  wideBlock.payload = {0};
  wide.blocks = {wideBlock};
  Bytes noMagic = good;
  noMagic[1] = '6';

  struct Case {
    const char* name;
    Bytes bytes;
    int16_t result;
  } cases[] = {
      {"nomagic.z5", noMagic, kResultOpenFailed},
      {"bm.z5", bmFirst, kResultUnsupported},
      {"depth8.z5", BuildZag5File(depth8), kResultUnsupported},
      {"wide.z5", BuildZag5File(wide), kResultUnsupported},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir_.path(c.name), c.bytes);
    long before = LiveBlockCount();
    LoadInfo info = load(dir_.path(c.name), c.result);
    EXPECT_EQ(MemoryHandle{info.picture}, nullptr) << c.name;
    EXPECT_EQ(MemoryHandle{info.comment}, nullptr) << c.name;
    EXPECT_EQ(info.width, 0) << c.name;
    EXPECT_EQ(LiveBlockCount(), before) << c.name;
  }
  LoadInfo missing = load(dir_.path("missing.z5"), kResultOpenFailed);
  EXPECT_EQ(MemoryHandle{missing.picture}, nullptr);

  // The depth is refused before any memory for the picture is taken.
  WriteFileBytes(dir_.path("d8.z5"), BuildZag5File(depth8));
  long allocations = AllocationCount();
  load(dir_.path("d8.z5"), kResultUnsupported);
  EXPECT_LE(AllocationCount() - allocations, 3);
}

TEST_F(PipelineTest, SaveFailures) {
  MemoryHandle picture = own(MakePicture(4, 3, noise));
  MemoryHandle eightBit = own(CreateDib(4, 3, 8));
  // The header stores the width in 16 bits. Without the refusal, 70000 would be written as 70000 -
  // 65536 = 4464, and the file would describe another picture.
  MemoryHandle tooWide = own(MakePicture(70000, 1, noise));
  // A missing or 8-bit picture is bad data, while a coding, depth or width the format cannot save
  // is unsupported. A type of four zero bytes belongs to the second group, since a reader would
  // take it for the end of the directory.
  struct Case {
    const char* what;
    SaveInfo info;
    int16_t result;
  } cases[] = {
      {"no picture", MakeSaveInfo(nullptr, "Z5SS", 24), kResultBadData},
      {"8 bits", MakeSaveInfo(eightBit, "Z5SS", 24), kResultBadData},
      {"Z5BM", MakeSaveInfo(picture, "Z5BM", 24), kResultUnsupported},
      {"Z5BI", MakeSaveInfo(picture, "Z5BI", 24), kResultUnsupported},
      {"end type", MakeSaveInfo(picture, "\0\0\0\0", 24), kResultUnsupported},
      {"depth 8", MakeSaveInfo(picture, "Z5SF", 8), kResultUnsupported},
      {"wider than a header can say", MakeSaveInfo(tooWide, "Z5SF", 24), kResultUnsupported},
  };
  for (const Case& c : cases) {
    long before = LiveBlockCount();
    EXPECT_EQ(SavePicture(dir_.path("f.bmp").c_str(), &c.info, kFlagSynchronous, nullptr), c.result) << c.what;
    EXPECT_EQ(LiveBlockCount(), before) << c.what;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir_.path("f.Z5")))) << c.what;
  }
  SaveInfo info = MakeSaveInfo(picture, "Z5SF", 24);
  EXPECT_EQ(SavePicture(dir_.path("no/such/dir/f.bmp").c_str(), &info, kFlagSynchronous, nullptr), kResultOpenFailed);
}

// A picture that codes badly makes the file image grow past its first capacity.
TEST_F(PipelineTest, FileImageGrowsForIncompressiblePictures) {
  MemoryHandle picture = own(MakePicture(64, 64, noise));
  for (const char* type : {"Z5SF", "Z5SS"}) {
    for (uint16_t depth : {uint16_t(15), uint16_t(24)}) {
      SaveInfo info = MakeSaveInfo(picture, type, depth);
      std::string comment(100000, 'c');
      // The SaveInfo refers to the string's own buffer, so the string has to outlive the save.
      info.comment = comment.data();
      Bytes file = save(info, "big.z5");
      EXPECT_GT(file.size(), 100000u);
      LoadInfo loaded = load(dir_.path("big.Z5"));
      std::vector<PixelWord> expected = PicturePixels(picture);
      if (depth == 15)
        for (PixelWord& p : expected) p &= 0xF8F8F8;
      EXPECT_EQ(PicturePixels(loaded.picture), expected) << type << depth;
    }
  }
}

// A directory that cannot grow in memory fails the load instead of giving a partial picture.
TEST_F(PipelineTest, DirectoryThatCannotGrowFailsTheLoad) {
  FileLayout layout;
  BlockLayout unknown;
  unknown.type = "skip";
  layout.blocks.assign(20, unknown);
  WriteFileBytes(dir_.path("many.z5"), BuildZag5File(layout));
  load(dir_.path("many.z5"));
  long allocations = 0;
  // Each round makes a later allocation fail, until a load succeeds in spite of the setting.
  // Failed rounds free nothing here, so whatever such a load kept would be caught by the count in
  // TearDown. The file has no comment, which leaves the picture as the one handle to free.
  for (long n = 1;; ++n) {
    FailNthAllocation(n);
    LoadInfo info;
    int16_t result = LoadPicture(dir_.path("many.z5").c_str(), &info, kFlagSynchronous, nullptr);
    // The failure is switched off before anything is checked, so that it cannot hit an allocation
    // outside the load.
    FailNthAllocation(0);
    if (result == kResultOk) {
      FreeGlobalBlock(info.picture);
      allocations = n;
      break;
    }
    EXPECT_TRUE(result == kResultNoMemory || result == kResultOpenFailed) << n << ": " << result;
  }
  EXPECT_GT(allocations, 3) << "the directory's growth is among the allocations";
}
