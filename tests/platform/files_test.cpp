/*
 * Writes files through the file calls and reads them back, with std::filesystem as an independent
 * witness for names and sizes, so that a fault shared by writer and reader still shows. Each test
 * works in its own TempDir and closes a written file before reopening or measuring it.
 */
#include "platform/files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
struct NamedCase {
  const char* label;
  std::string directory;   // made beforehand through std::filesystem; empty for none
  std::string file;
};

// The lengths are in UTF-8 bytes. The third case has 90 + 1 + 63 = 154 in its relative part. The
// last has 120 + 1 + 195 = 316, so it passes 260 however short the temporary directory is, while
// each single name stays below 255.
std::vector<NamedCase> namedCases() {
  return {
      {"ascii", "", "plain.z5"},
      {"japanese", "画像", "テスト画像ファイル.Z5"},
      {"over 128 bytes", std::string(90, 'd'), std::string(60, 'f') + ".z5"},
      {"over MAX_PATH", std::string(120, 'd'), "長い名前" + std::string(180, 'n') + ".z5"},
  };
}

// Starts 3, 10, 17 and wraps at 256, so index 37 holds 6. As 7 is odd, the values repeat only
// after 256 bytes, and data read from a slightly wrong offset won't match.
std::vector<unsigned char> pattern(size_t bytes) {
  std::vector<unsigned char> data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
  return data;
}
}

TEST(FilesTest, WriteAndReadBackUnderEveryKindOfName) {
  for (const NamedCase& c : namedCases()) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::string relative = c.file;
    if (!c.directory.empty()) {
      // The directory has to exist first, since FileCreate fails when the parent is missing.
      std::filesystem::create_directory(dir.path / PathFromUtf8(c.directory));
      relative = c.directory + "/" + c.file;
    }
    std::string path = dir.Utf8(relative);
    // Only the last case has a file name this long; it makes sure that the full path really is
    // over the limit the case is named for.
    if (c.file.size() > 128) {
      ASSERT_GT(path.size(), 260u);
    }
    std::vector<unsigned char> data = pattern(3000);

    FileHandle out = FileCreate(path.c_str());
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(FileWrite(out, data.data(), data.size()));
    EXPECT_EQ(FileTell(out), data.size());
    // Closing comes before the size check, so no written bytes can still be waiting in a buffer.
    FileClose(out);

    // The name on disk is the one asked for, not a re-encoding of it.
    std::filesystem::path onDisk = dir.path / PathFromUtf8(relative);
    ASSERT_TRUE(std::filesystem::exists(onDisk));
    EXPECT_EQ(std::filesystem::file_size(onDisk), data.size());
    EXPECT_TRUE(FileExists(path.c_str()));

    FileHandle in = FileOpenRead(path.c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(FileLength(in), data.size());
    std::vector<unsigned char> back(data.size());
    EXPECT_EQ(FileRead(in, back.data(), back.size()), data.size());
    EXPECT_EQ(back, data);
    FileClose(in);

    EXPECT_TRUE(FileRemove(path.c_str()));
    EXPECT_FALSE(FileExists(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(onDisk));
  }
}

TEST(FilesTest, SeekTellAndShortReadAtTheEnd) {
  TempDir dir;
  std::string path = dir.Utf8("seek.bin");
  std::vector<unsigned char> data = pattern(1000);
  FileHandle out = FileCreate(path.c_str());
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(FileWrite(out, data.data(), data.size()));
  FileClose(out);

  FileHandle in = FileOpenRead(path.c_str());
  ASSERT_NE(in, nullptr);
  ASSERT_TRUE(FileSeek(in, 900));
  EXPECT_EQ(FileTell(in), 900u);
  unsigned char buffer[200] = {};
  // From 900 only 100 of the 1000 bytes remain, so a request for 200 returns 100 and the next one
  // 0. A short count is how the end shows.
  EXPECT_EQ(FileRead(in, buffer, sizeof buffer), 100u);
  EXPECT_EQ(buffer[0], data[900]);
  EXPECT_EQ(buffer[99], data[999]);
  EXPECT_EQ(FileRead(in, buffer, sizeof buffer), 0u);
  // Having hit the end must not stick: after a seek back, the handle reads again.
  ASSERT_TRUE(FileSeek(in, 1));
  EXPECT_EQ(FileRead(in, buffer, 1), 1u);
  EXPECT_EQ(buffer[0], data[1]);
  FileClose(in);
}

TEST(FilesTest, CreateReplacesAnExistingFile) {
  TempDir dir;
  std::string path = dir.Utf8("replace.bin");
  std::vector<unsigned char> data = pattern(500);
  // The longer file comes first. If FileCreate kept old contents, the size would still be 500
  // after the ten-byte write.
  for (size_t bytes : {size_t{500}, size_t{10}}) {
    FileHandle out = FileCreate(path.c_str());
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(FileWrite(out, data.data(), bytes));
    FileClose(out);
  }
  EXPECT_EQ(std::filesystem::file_size(dir.path / "replace.bin"), 10u);
}

TEST(FilesTest, WritingToAFileOpenedForReadingFails) {
  TempDir dir;
  std::string path = dir.Utf8("read-only.bin");
  FileHandle out = FileCreate(path.c_str());
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(FileWrite(out, "abcd", 4));
  FileClose(out);

  FileHandle in = FileOpenRead(path.c_str());
  ASSERT_NE(in, nullptr);
  EXPECT_FALSE(FileWrite(in, "x", 1));
  FileClose(in);
  // The refused write must also leave the four bytes on disk as they were.
  EXPECT_EQ(std::filesystem::file_size(dir.path / "read-only.bin"), 4u);
}

TEST(FilesTest, MissingFilesAndNullArgumentsFail) {
  TempDir dir;
  std::string missing = dir.Utf8("missing.z5");
  EXPECT_EQ(FileOpenRead(missing.c_str()), nullptr);
  EXPECT_FALSE(FileExists(missing.c_str()));
  EXPECT_FALSE(FileRemove(missing.c_str()));
  // Here the parent directory is missing, and FileCreate must fail instead of creating it.
  EXPECT_EQ(FileCreate(dir.Utf8("no-such-dir/out.z5").c_str()), nullptr);

  EXPECT_EQ(FileOpenRead(nullptr), nullptr);
  EXPECT_EQ(FileCreate(nullptr), nullptr);
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_FALSE(FileRemove(nullptr));
  unsigned char byte = 0;
  // A null handle yields 0 or false from these calls, and FileClose simply returns.
  EXPECT_EQ(FileRead(nullptr, &byte, 1), 0u);
  EXPECT_FALSE(FileWrite(nullptr, &byte, 1));
  EXPECT_FALSE(FileSeek(nullptr, 0));
  EXPECT_EQ(FileLength(nullptr), 0u);
  FileClose(nullptr);
}
