// Replacing a file whole or not at all: the target is either the old file or the complete
// new one, the temporary file is new, ours alone and gone afterwards, and every write step
// that fails (through the fault hook, as a full disk would) says so and harms nothing.
#include "platform/clock.h"
#include "platform/files.h"
#include "temp_dir.h"
#include "tests/support/protected_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<char>;

// A file that cannot be opened reads as empty, so a missing target fails the comparison with its
// expected text.
Bytes readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the file or cuts an existing one to nothing first. The stream is a temporary, closed at
// the end of the statement, so the bytes can be read back on the next line.
void writeAll(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Sorted because a directory iterator gives its entries in no fixed order, while the tests compare
// whole lists.
std::vector<std::string> namesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(Utf8FromPath(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One replacement from start to end: write, stamp, commit.
bool replaceWith(const std::string& target, const std::string& text, int64_t seconds) {
  FileHandle file = FileCreateReplacement(target.c_str());
  if (!file) return false;
  // A failed write skips the stamp, and either failure abandons the replacement, which removes the
  // temporary file.
  if (!FileWrite(file, text.data(), text.size()) || !FileSetTimes(file, seconds)) {
    FileAbandonReplacement(file);
    return false;
  }
  // Commit ends the handle's life whether it succeeds or not, so no abandon follows a failed
  // commit.
  return FileCommitReplacement(file);
}

// 5000 bytes against the three of "old", so a partly written target matches neither text.
const std::string kNewText(5000, 'n');
constexpr int64_t kStamp = 1000000000;   // 2001-09-09
}

TEST(ReplacementTest, CommitPutsTheWholeFileInPlaceWithItsTimes) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "a new file");
    TempDir dir;
    std::string target = dir.Utf8("写真.Z5");
    if (existing) writeAll(dir.path / PathFromUtf8("写真.Z5"), "old");
    ASSERT_TRUE(replaceWith(target, kNewText, kStamp));
    EXPECT_EQ(readAll(dir.path / PathFromUtf8("写真.Z5")), bytesOf(kNewText));
    // The target is the only name left, so the temporary file is gone after the commit.
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"写真.Z5"});
    EXPECT_EQ(LastWriteSeconds(dir.path / PathFromUtf8("写真.Z5")), kStamp);
  }
}

TEST(ReplacementTest, TheTemporaryFileIsNewBesideTheTargetAndNamedForWhatItIs) {
  TempDir dir;
  std::string target = dir.Utf8("a.Z5");
  writeAll(dir.path / "a.Z5", "old");
  FileHandle first = FileCreateReplacement(target.c_str());
  ASSERT_NE(first, nullptr);
  std::vector<std::string> names = namesIn(dir.path);
  ASSERT_EQ(names.size(), 2u);
  std::string temporary = names[0] == "a.Z5" ? names[1] : names[0];
  EXPECT_EQ(temporary.rfind("a.Z5.saving-", 0), 0u) << temporary;

  // A user's file under the name the next save would pick is passed over, not overwritten.
  size_t dash = temporary.rfind('-');
  // Relies on the name ending in a dash and a decimal counter: a suffix of -12 would make the next
  // name end in -13.
  std::string next = temporary.substr(0, dash + 1) + std::to_string(std::stoul(temporary.substr(dash + 1)) + 1);
  writeAll(dir.path / next, "mine");
  FileHandle second = FileCreateReplacement(target.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(namesIn(dir.path).size(), 4u) << "the target, the user's file and two temporary files";
  EXPECT_EQ(readAll(dir.path / next), bytesOf("mine"));

  // Two saves at once write two files; the last to commit wins, each whole.
  ASSERT_TRUE(FileWrite(first, "first", 5));
  ASSERT_TRUE(FileWrite(second, "second", 6));
  // Committed in the reverse of the order they were created in, which shows that the last commit
  // decides the content, not the last create.
  ASSERT_TRUE(FileCommitReplacement(second));
  EXPECT_EQ(readAll(dir.path / "a.Z5"), bytesOf("second"));
  ASSERT_TRUE(FileCommitReplacement(first));
  EXPECT_EQ(readAll(dir.path / "a.Z5"), bytesOf("first"));
  // Both temporary files are gone, while the user's file stays although its name looks like one of
  // them.
  EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"a.Z5", next}));
}

TEST(ReplacementTest, AbandoningLeavesTheTargetAsItWas) {
  TempDir dir;
  std::string target = dir.Utf8("a.Z5");
  writeAll(dir.path / "a.Z5", "old");
  FileHandle file = FileCreateReplacement(target.c_str());
  ASSERT_NE(file, nullptr);
  // The new text is written in full first, so abandoning has to discard finished bytes as well as
  // an empty file.
  ASSERT_TRUE(FileWrite(file, kNewText.data(), kNewText.size()));
  FileAbandonReplacement(file);
  EXPECT_EQ(readAll(dir.path / "a.Z5"), bytesOf("old"));
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"a.Z5"});
}

TEST(ReplacementTest, AFailedWriteStepIsReportedAndHarmsNothing) {
  // Counted steps: the write, the times, the flush, the close, the move.
  const char* const kSteps[] = {"write", "set the times of", "flush", "close", "rename"};
  TempDir dir;
  std::string target = dir.Utf8("a.Z5");
  // Steps 1 and 2 fail inside replaceWith, which then abandons the file. Steps 3 to 5 fail inside
  // the commit, which has to clean up by itself.
  for (long n = 1; n <= 5; ++n) {
    SCOPED_TRACE(testing::Message() << "write step " << n << " fails");
    writeAll(dir.path / "a.Z5", "old");
    // Forgets the failure of the round before, so that the step read below can only come from this
    // one.
    ClearFileFailure();
    FailNthFileWrite(n);
    bool ok = replaceWith(target, kNewText, kStamp);
    // Disarmed before the checks, so that a failure still pending cannot strike a later write.
    FailNthFileWrite(0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(readAll(dir.path / "a.Z5"), bytesOf("old"));
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"a.Z5"});
    FileFailure failure = LastFileFailure();
    ASSERT_NE(failure.step, nullptr);
    // n counts from 1 and the array from 0: n = 3 expects kSteps[2], "flush".
    EXPECT_STREQ(failure.step, kSteps[n - 1]);
    EXPECT_NE(failure.reason[0], 0);
  }
  // One replacement has five counted steps, so a failure set for the sixth is never reached and
  // the save succeeds. A new counted step in the save would break this and needs its name in
  // kSteps.
  FailNthFileWrite(6);
  EXPECT_TRUE(replaceWith(target, kNewText, kStamp));
  FailNthFileWrite(0);
  EXPECT_EQ(readAll(dir.path / "a.Z5"), bytesOf(kNewText));
}

TEST(ReplacementTest, CreateFailsWhereNoFileCanBeMade) {
  TempDir dir;
  ClearFileFailure();
  // The temporary file goes beside the target, so a missing folder already fails at the create
  // step, before anything is written.
  EXPECT_EQ(FileCreateReplacement(dir.Utf8("no-such-dir/a.Z5").c_str()), nullptr);
  ASSERT_NE(LastFileFailure().step, nullptr);
  EXPECT_STREQ(LastFileFailure().step, "create");
  EXPECT_EQ(FileCreateReplacement(nullptr), nullptr);
  EXPECT_EQ(FileCreateReplacement(""), nullptr);
  EXPECT_FALSE(FileCommitReplacement(nullptr));
  FileAbandonReplacement(nullptr);
  EXPECT_TRUE(namesIn(dir.path).empty());
}

TEST(ReplacementTest, ClosingAWrittenFileCanFailAndSaysSo) {
  TempDir dir;
  std::string path = dir.Utf8("plain.bin");
  FileHandle file = FileCreate(path.c_str());
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(FileWrite(file, "abc", 3));
  // Armed after the write, so the next counted step falls within FileClose.
  FailNthFileWrite(1);
  EXPECT_FALSE(FileClose(file));
  FailNthFileWrite(0);
  // The handle is not used again after the failed close; the file is opened afresh by its name.
  FileHandle in = FileOpenRead(path.c_str());
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(FileClose(in));
}

#ifdef _WIN32
#include <windows.h>

namespace {
// Gives INVALID_FILE_ATTRIBUTES when the file cannot be queried.
DWORD attributesOf(const std::filesystem::path& path) { return GetFileAttributesW(path.c_str()); }
}

TEST(ReplacementTest, AReadOnlyFileIsRefusedAndOtherAttributesStay) {
  TempDir dir;
  std::filesystem::path file = dir.path / "a.Z5";
  writeAll(file, "old");
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(FileIsProtected(dir.Utf8("a.Z5").c_str()));
  ClearFileFailure();
  EXPECT_FALSE(replaceWith(dir.Utf8("a.Z5"), kNewText, kStamp));
  ASSERT_NE(LastFileFailure().step, nullptr);
  // A protected target is reported as "replace", which sets it apart from a failed "create" or
  // "rename".
  EXPECT_STREQ(LastFileFailure().step, "replace");
  EXPECT_EQ(readAll(file), bytesOf("old"));
  // The archive bit is masked out because Windows sets it by itself when a file is written.
  EXPECT_EQ(attributesOf(file) & ~DWORD(FILE_ATTRIBUTE_ARCHIVE), DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"a.Z5"});

  // Hidden and system stay through a replacement; only the archive bit may come with it.
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // SetFileAttributesW replaces the whole set, so read-only is gone by now; hidden and system
  // alone do not protect a file.
  EXPECT_FALSE(FileIsProtected(dir.Utf8("a.Z5").c_str()));
  ASSERT_TRUE(replaceWith(dir.Utf8("a.Z5"), kNewText, kStamp));
  EXPECT_EQ(readAll(file), bytesOf(kNewText));
  EXPECT_EQ(attributesOf(file) & ~DWORD(FILE_ATTRIBUTE_ARCHIVE), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"a.Z5"});
  // A missing file does not count as protected, so a first save under a new name is not refused.
  EXPECT_FALSE(FileIsProtected(dir.Utf8("missing.Z5").c_str()));
}
#else
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Keeps the permission bits with set-id and sticky, and drops the file type. When stat fails it
// returns a value that no masked mode can equal.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}
}

TEST(ReplacementTest, AFileTheUserMayNotWriteIsRefusedAndLeftAsItWas) {
  TempDir dir;
  std::filesystem::path file = dir.path / "a.Z5";
  writeAll(file, "old");
  std::string target = dir.Utf8("a.Z5");
  ASSERT_TRUE(MakeProtected(target));
  // The outcome comes back as a number: 1 when the file is not seen as protected, 2 when the
  // replacement went through, 3 when the wrong step was reported, 0 when all is as expected.
  int result = AsOrdinaryUser([&] {
    if (!FileIsProtected(target.c_str())) return 1;
    ClearFileFailure();
    if (replaceWith(target, kNewText, kStamp)) return 2;
    FileFailure failure = LastFileFailure();
    return failure.step && std::string(failure.step) == "replace" ? 0 : 3;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(readAll(file), bytesOf("old"));
  EXPECT_EQ(modeOf(file), mode_t(0444));
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"a.Z5"});
  // Whoever may write it (the owner after chmod, or root as with cp) replaces it.
  if (geteuid() == 0) {
    // The same file is protected for an ordinary user but not for root, so the answer depends on
    // who asks and not on the mode bits alone.
    EXPECT_FALSE(FileIsProtected(target.c_str()));
    EXPECT_TRUE(replaceWith(target, kNewText, kStamp));
    // The replacement takes over the read-only mode of the file it replaced, even though root was
    // able to write it.
    EXPECT_EQ(modeOf(file), mode_t(0444));
  }
}

TEST(ReplacementTest, AReplacedFileKeepsItsModeFromItsFirstByte) {
  // umask can only be read by setting it, so it is set to 022 for a moment and then put back. The
  // mask belongs to the whole process.
  mode_t mask = umask(022);
  umask(mask);
  const struct {
    const char* name;
    mode_t mode;   // 0 for a new file
  } kCases[] = {{"private", 0600}, {"group", 0640}, {"shared", 0664}, {"new", 0}};
  // 0664 is the telling case: under a mask of 022, plain creation with 0666 gives 0644, so the old
  // mode has to be set explicitly. A new file has no mode to keep and gets 0666 less the mask.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::path file = dir.path / "a.Z5";
    if (c.mode) {
      writeAll(file, "old");
      ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    }
    FileHandle replacement = FileCreateReplacement(dir.Utf8("a.Z5").c_str());
    ASSERT_NE(replacement, nullptr);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
      // Looked at before the first write: the temporary file beside a 0600 target must be 0600
      // already, or others could read the new bytes while they are being saved.
      if (entry.path().filename() != "a.Z5") EXPECT_EQ(modeOf(entry.path()), c.mode ? c.mode : 0666 & ~mask);
    }
    ASSERT_TRUE(FileWrite(replacement, "new", 3));
    ASSERT_TRUE(FileCommitReplacement(replacement));
    EXPECT_EQ(readAll(file), bytesOf("new"));
    EXPECT_EQ(modeOf(file), c.mode ? c.mode : 0666 & ~mask);
  }
}

TEST(ReplacementTest, AReplacedFileKeepsItsOwnerAndGroupWhereTheSaverMaySetThem) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  std::filesystem::path file = dir.path / "theirs.Z5";
  writeAll(file, "old");
  // Hands the file to ids other than root's, since a file newly made by root would otherwise pass
  // the owner check without any handover.
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(replaceWith(dir.Utf8("theirs.Z5"), kNewText, kStamp));
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_t(65534));
  EXPECT_EQ(st.st_gid, gid_t(65534));
  // The mode has to survive the change of owner too.
  EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
}

TEST(ReplacementTest, ALinkedTargetHasTheFileItPointsToReplaced) {
  TempDir dir;
  std::filesystem::create_directory(dir.path / "real");
  writeAll(dir.path / "real/a.Z5", "old");
  // A relative link is resolved from the folder that holds it, so this one leads to real/a.Z5
  // under the test's directory. link2.Z5 reaches the same file in two hops.
  std::filesystem::create_symlink("real/a.Z5", dir.path / "link.Z5");
  std::filesystem::create_symlink("link.Z5", dir.path / "link2.Z5");
  // real/new.Z5 does not exist yet, so this link points at nothing until the save below makes the
  // file.
  std::filesystem::create_symlink("real/new.Z5", dir.path / "dangling.Z5");
  std::filesystem::create_hard_link(dir.path / "real/a.Z5", dir.path / "hard.Z5");

  ASSERT_TRUE(replaceWith(dir.Utf8("link2.Z5"), kNewText, kStamp));
  // Moving the new file onto the name as given would turn the link into a plain file, so the whole
  // chain has to be followed before the move.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "link2.Z5"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "link.Z5"));
  EXPECT_EQ(readAll(dir.path / "real/a.Z5"), bytesOf(kNewText));
  // The new file is a new one: a hard link to the old file keeps the old bytes.
  EXPECT_EQ(readAll(dir.path / "hard.Z5"), bytesOf("old"));

  // Saving through a dangling link makes the file it names and keeps the link.
  ASSERT_TRUE(replaceWith(dir.Utf8("dangling.Z5"), "made", kStamp));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "dangling.Z5"));
  EXPECT_EQ(readAll(dir.path / "real/new.Z5"), bytesOf("made"));
  // No temporary file is left in the folder of the real files.
  EXPECT_EQ(namesIn(dir.path / "real"), (std::vector<std::string>{"a.Z5", "new.Z5"}));
}
#endif
