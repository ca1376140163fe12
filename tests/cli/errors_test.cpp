// Exit statuses and messages: bad files, usage errors, texts Shift-JIS cannot hold, outputs
// that would overwrite inputs, and several files at a time with one failing.
#include "tests/cli/picture_fixtures.h"
#include "tests/cli/z5_runner.h"
#include "tests/support/protected_file.h"
#include "tests/support/test_files.h"

#include "platform/files.h"

#include <gtest/gtest.h>

namespace {
// The output a decode writes by default: PNG where the build has it.
std::string decodedName(const std::string& stem) {
#ifdef ZAG5_CLI_PNG
  return stem + ".png";
#else
  return stem + ".bmp";
#endif
}

// Makes a 6 by 5 picture, 24 bits deep, from index times seed in all three channels: with seed 1
// the last pixel (i = 29) is 0x1D1D1D, with seed 5 it is 0x919191. Different small seeds therefore
// give different pictures, while seed 0 would make every one black.
std::string writeBmp(const ScratchDir& dir, const std::string& name, uint32_t seed = 1) {
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < 6 * 5; ++i) values.push_back((i * 0x10101u * seed) & 0xFFFFFFu);
  std::string path = dir.path(name);
  WriteFileBytes(path, BuildTestBmp(6, 5, 24, values, {}));
  return path;
}

// Goes through the real encoder, so a broken encode also shows up in the decode tests. The source
// stays beside the result under the full name, e.g. in.Z5.source.bmp, and so cannot collide with
// an in.bmp the test writes itself.
std::string writeZ5(const ScratchDir& dir, const std::string& name, uint32_t seed = 1) {
  std::string bmp = writeBmp(dir, name + ".source.bmp", seed), z5 = dir.path(name);
  Z5Run run = RunZ5({"encode", bmp, "-o", z5});
  // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void. After
  // a failure the path is still returned, and the caller goes on with a file that may not be
  // there.
  EXPECT_EQ(run.status, 0) << run.err;
  return z5;
}

// The message is a fragment looked for in standard error, not the whole text, so a case can leave
// out the parts that vary, such as paths.
struct UsageCase {
  std::vector<std::string> args;
  const char* message;
};

// No file is created here, so status 2 instead of 1, the status of a file that failed, shows that
// the arguments are judged before any file is opened.
TEST(UsageErrors, ExitWithTwoAndAOneLineHint) {
  const UsageCase cases[] = {
      {{}, "give a command: info, decode, encode or thumbnail"},
      {{"convert", "a.Z5"}, "unknown command 'convert'"},
      {{"info"}, "info needs at least one file"},
      {{"decode", "a.Z5", "--bogus"}, "unknown option '--bogus'"},
      {{"encode", "a.png", "--square"}, "'--square' is not an option of encode"},
      {{"decode", "a.Z5", "b.Z5", "-o", "x.png"}, "-o names one output file, but 2 files were given"},
      {{"decode", "a.Z5", "-o", "x.png", "-d", "out"}, "-o and -d cannot be used together"},
      {{"encode", "a.png", "--depth", "16"}, "--depth is 15 or 24, not '16'"},
      {{"encode", "a.png", "--format", "Z5BM"}, "--format is Z5SS or Z5SF, not 'Z5BM'"},
      {{"encode", "a.png", "--aspect", "0:1"}, "--aspect takes X:Y with two numbers from 1 to 65535"},
      {{"encode", "a.png", "--number", "70000"}, "--number takes a number from 0 to 65535"},
      {{"decode", "a.Z5", "-j", "0"}, "-j takes a number of threads from 1 to 256"},
      {{"encode", "a.png", "--title"}, "'--title' needs a value"},
      {{"encode", "a.png", "--comment", "x", "--comment-file", "c.txt"}, "--comment and --comment-file cannot be used together"},
      {{"thumbnail", "a.Z5"}, "thumbnail takes two files, IN.Z5 and OUT.png, not 1"},
      {{"thumbnail", "a.Z5", "b.png", "--size", "0"}, "--size takes a number of pixels from 1 to 65535, not '0'"},
      {{"thumbnail", "a.Z5", "b.png", "--square"}, "'--square' is not an option of thumbnail"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.message);
    Z5Run run = RunZ5(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(std::string("z5: ") + c.message), std::string::npos) << run.err;
    // The message, then one line of hint.
    size_t hint = run.err.find("\nTry 'z5 ");
    EXPECT_NE(hint, std::string::npos) << run.err;
    // The search starts one past the newline that precedes the hint. In "z5: m\nTry 'z5 ..." that
    // newline is at 5, so it looks from 6 on; the next newline must be the last character, which
    // keeps the hint to a single line.
    EXPECT_EQ(run.err.find('\n', hint + 1), run.err.size() - 1) << run.err;
    EXPECT_TRUE(run.err.ends_with(" --help' for more information.\n")) << run.err;
  }
}

TEST(UsageErrors, TextsTheHeaderCannotHoldAreRefusedBeforeAnyFile) {
  ScratchDir dir;
  std::string bmp = writeBmp(dir, "p.bmp");
  // Limits count Shift-JIS bytes, not characters: the twelve kanji take two bytes each, 24 in all,
  // against a field of 18. In the invalid UTF-8 case "bad " fills offsets 0 to 3, which puts the
  // 0xFF at offset 4.
  const UsageCase cases[] = {
      {{"encode", bmp, "--artist", "Zoë"}, "the artist (from --artist) has the character 'ë' (U+00EB), which Shift-JIS cannot hold"},
      {{"encode", bmp, "--title", "smile 😀"}, "'😀' (U+1F600)"},
      {{"encode", bmp, "--artist", "山田太郎山田太郎山田太郎"}, "is 24 bytes in Shift-JIS; the field holds at most 18"},
      {{"encode", bmp, "--title", std::string(31, 't')}, "is 31 bytes in Shift-JIS; the field holds at most 30"},
#ifndef _WIN32
      // Windows hands every program its arguments as Unicode.
      {{"encode", bmp, "--comment", "bad \xff byte"}, "is not valid UTF-8 (byte 0xFF at offset 4)"},
#endif
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.message);
    Z5Run run = RunZ5(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Without -o or -d the output would be p.Z5 beside p.bmp, so its absence shows that nothing
    // was written. The successful run below does create that file and must stay after this loop.
    EXPECT_FALSE(FileExists(dir.path("p.Z5").c_str()));
  }
  // The longest texts that fit are taken.
  Z5Run fits = RunZ5({"encode", bmp, "--artist", "山田太郎山田太郎山", "--title", std::string(30, 't')});
  // Both texts fill their fields exactly: nine kanji are 18 bytes and the title is 30, one byte
  // less than the title refused above.
  EXPECT_EQ(fits.status, 0) << fits.err;
}

TEST(HelpAndVersion, GoToStandardOutputAndSucceed) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"decode", "--help"}, {"help", "encode"}, {"info", "-h"}}) {
    Z5Run run = RunZ5(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << run.out;
  }
  Z5Run encodeHelp = RunZ5({"encode", "--help"});
  EXPECT_NE(encodeHelp.out.find("--comment-file FILE"), std::string::npos);
  Z5Run version = RunZ5({"--version"});
  EXPECT_EQ(version.status, 0);
  // Compared whole, so a change of either version number has to be made here too.
  EXPECT_EQ(version.out, "z5 0.60 (ZAG5 library version 96)\n");
}

struct BadFileCase {
  const char* name;
  // Because empty stands for a missing file, a file of zero length cannot be expressed as a case.
  Bytes bytes;   // empty: the file is not there
  const char* message;
};

TEST(BadFiles, FailWithTheFileNameAndAPlainReason) {
  ScratchDir dir;
  // The truncated cases are all cut from this one valid file, so the missing bytes are the only
  // thing wrong with them.
  Bytes whole = ReadFileBytes(writeZ5(dir, "whole.Z5"));
  // Each built layout has one unsupported property: this one pairs depth 16 with a Z5SF block, the
  // next keeps the default depth and has a Z5BM block. The reason reported can then only come from
  // that property.
  FileLayout deep;
  deep.depth = 16;
  deep.blocks.push_back(BlockLayout{"Z5SF", 0, 4, 2, 0, 0, 0, 0, Bytes(4, 0)});
  FileLayout bitmapBlock;
  bitmapBlock.blocks.push_back(BlockLayout{"Z5BM", 0, 4, 2, 0, 0, 0, 0, Bytes(4, 0)});
  const BadFileCase cases[] = {
      {"missing.Z5", {}, "missing.Z5: no such file (result 5)"},
      {"text.Z5", Bytes{'h', 'e', 'l', 'l', 'o'}, "text.Z5: not a ZAG5 file (result 5)"},
      {"header.Z5", Bytes(whole.begin(), whole.begin() + 60), "header.Z5: the file is truncated: it ends inside its header or comment (result 5)"},
      {"cut.Z5", Bytes(whole.begin(), whole.end() - 30), "cut.Z5: the file is truncated: block 1 (Z5SS) ends at byte"},
      {"noend.Z5", Bytes(whole.begin(), whole.end() - 4), "noend.Z5: the file is truncated: the block directory ends without its end entry"},
      {"deep.Z5", BuildZag5File(deep), "deep.Z5: colour depth 16 is not supported (only 15 and 24) (result 7)"},
      {"bitmap.Z5", BuildZag5File(bitmapBlock), "bitmap.Z5: block 1 is of type Z5BM, which cannot be decoded (result 7)"},
  };
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share out.bmp and nothing removes it between them, so a case that wrongly wrote it
    // would make the later ones fail as well.
    std::string path = dir.path(c.name), out = dir.path("out.bmp");
    if (!c.bytes.empty()) WriteFileBytes(path, c.bytes);
    Z5Run run = RunZ5({"decode", path, "-o", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(FileExists(out.c_str()));
  }
}

TEST(BadFiles, EncodeNamesInputsItCannotRead) {
  ScratchDir dir;
  std::string text = dir.path("notes.txt"), badBmp = dir.path("bad.bmp");
  WriteFileBytes(text, Bytes{'h', 'i'});
  Bytes bmp = ReadFileBytes(writeBmp(dir, "good.bmp"));
  // A row of 6 pixels takes 18 bytes, padded to 20, so losing 10 bytes leaves the header whole and
  // the last stored row half there.
  bmp.resize(bmp.size() - 10);
  WriteFileBytes(badBmp, bmp);
  // All three bad inputs go into one run and each must be named, so stopping at the first failure
  // would fail the test.
  Z5Run run = RunZ5({"encode", text, badBmp, dir.path("none.png"), "-d", dir.path("out")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("notes.txt: not a PNG or BMP file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("bad.bmp: cannot read the BMP file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("none.png: no such file"), std::string::npos) << run.err;
}

TEST(SeveralFiles, OneFailureDoesNotStopTheOthers) {
  ScratchDir dir;
  std::vector<std::string> args = {"decode", "-j", "2", "-d", dir.path("out")};
  for (int i = 0; i < 5; ++i) args.push_back(writeZ5(dir, "p" + std::to_string(i) + ".Z5", uint32_t(i + 1)));
  WriteFileBytes(dir.path("broken.Z5"), Bytes{'n', 'o'});
  // Five arguments come before the inputs, so index 7 is just after p1.Z5. The broken file is
  // third of six, with good ones on both sides of it.
  args.insert(args.begin() + 7, dir.path("broken.Z5"));
  Z5Run run = RunZ5(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("broken.Z5: not a ZAG5 file (result 5)"), std::string::npos) << run.err;
  for (int i = 0; i < 5; ++i) {
    std::string out = dir.path("out/" + decodedName("p" + std::to_string(i)));
    EXPECT_TRUE(FileExists(out.c_str())) << out;
    EXPECT_NE(run.out.find("p" + std::to_string(i) + ".Z5 -> " + out), std::string::npos) << run.out;
  }
  EXPECT_FALSE(FileExists(dir.path("out/" + decodedName("broken")).c_str()));
}

TEST(Outputs, NeverOverwriteAnInput) {
  ScratchDir dir;
  std::string z5 = writeZ5(dir, "keep.Z5");
  Bytes before = ReadFileBytes(z5);
  Z5Run decode = RunZ5({"decode", z5, "-o", z5});
  EXPECT_EQ(decode.status, 1);
  EXPECT_NE(decode.err.find("would overwrite the input"), std::string::npos) << decode.err;
  EXPECT_EQ(ReadFileBytes(z5), before);

  // A BMP named .Z5 would be replaced by its own encoding.
  std::string disguised = dir.path("photo.Z5");
  Bytes bmp = ReadFileBytes(writeBmp(dir, "photo.bmp"));
  WriteFileBytes(disguised, bmp);
  // With no -o the output name is the input's with the extension .Z5, which here is the input
  // itself.
  Z5Run encode = RunZ5({"encode", disguised});
  EXPECT_EQ(encode.status, 1);
  EXPECT_NE(encode.err.find("would overwrite the input"), std::string::npos) << encode.err;
  EXPECT_EQ(ReadFileBytes(disguised), bmp);

  // Two inputs of the same base name would give one output.
  std::string first = writeBmp(dir, "same.bmp", 3);
  WriteFileBytes(dir.path("same.png"), ReadFileBytes(first));
  // The run fails as a whole, yet same.Z5 must exist afterwards: the first input's output stands
  // and only the second is refused. With -j 1 there is no second thread to upset which input comes
  // first.
  Z5Run both = RunZ5({"encode", first, dir.path("same.png"), "-j", "1"});
  EXPECT_EQ(both.status, 1);
  EXPECT_NE(both.err.find("would overwrite the output of " + first), std::string::npos) << both.err;
  EXPECT_TRUE(FileExists(dir.path("same.Z5").c_str()));
}

TEST(Outputs, GoBesideTheInputOrIntoANewDirectory) {
  ScratchDir dir;
  std::string z5 = writeZ5(dir, "pic.Z5");
  Z5Run beside = RunZ5({"decode", z5});
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_TRUE(FileExists(dir.path(decodedName("pic")).c_str()));

  // Takes the picture decoded just above as its input, so the order of these runs matters. The
  // directory "made" does not exist yet; the program has to create it.
  Z5Run intoDir = RunZ5({"encode", dir.path(decodedName("pic")), "-d", dir.path("made")});
  EXPECT_EQ(intoDir.status, 0) << intoDir.err;
  EXPECT_NE(intoDir.out.find(" -> " + dir.path("made/pic.Z5")), std::string::npos) << intoDir.out;

  // The library gives every saved file the extension .Z5, whatever -o says.
  Z5Run renamed = RunZ5({"encode", dir.path(decodedName("pic")), "-o", dir.path("other.bin")});
  EXPECT_EQ(renamed.status, 0) << renamed.err;
  EXPECT_NE(renamed.out.find(" -> " + dir.path("other.Z5")), std::string::npos) << renamed.out;
  EXPECT_TRUE(FileExists(dir.path("other.Z5").c_str()));
}
}

TEST(Outputs, AFileTheUserMayNotWriteIsRefusedAndKept) {
  ScratchDir dir;
  std::string bmp = writeBmp(dir, "in.bmp"), z5 = writeZ5(dir, "in.Z5");
  const struct {
    const char* label;
    std::vector<std::string> args;   // the output's name is added after "-o"
    const char* output;
  } kCases[] = {{"encode", {"encode", bmp}, "out.Z5"}, {"decode", {"decode", z5}, "out.bmp"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string out = dir.path(c.output);
    const Bytes old = {'o', 'l', 'd'};
    WriteFileBytes(out, old);
    // Stops the test if the file could not be protected, since the save would then be free to
    // replace it and the checks below would mean nothing.
    ASSERT_TRUE(MakeProtected(out));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", out});
    // On POSIX systems the superuser may write to files whose mode forbids it, so the refusal can
    // only be seen from a process without that privilege.
    Z5Run run = RunZ5AsOrdinaryUser(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot replace " + out + ": the file is read-only"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(out), old);
  }
}

#ifndef _WIN32
TEST(Outputs, AReplacedFileKeepsItsMode) {
  ScratchDir dir;
  std::string bmp = writeBmp(dir, "in.bmp"), out = dir.path("private.Z5");
  WriteFileBytes(out, {'o', 'l', 'd'});
  // 0600 differs from what a newly created file gets under a common umask (0644 with 022), so a
  // replacement that did not carry the mode over would be noticed.
  ASSERT_EQ(chmod(out.c_str(), 0600), 0);
  Z5Run run = RunZ5({"encode", bmp, "-o", out});
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and keeps the permission, set-ID and sticky
  // bits.
  EXPECT_EQ(st.st_mode & 07777, mode_t(0600)) << "a private file stays private";
  // The old content was 3 bytes, so the size proves that the file was really replaced and did not
  // keep its mode merely by being left alone.
  EXPECT_GT(ReadFileBytes(out).size(), 124u);
}
#endif
