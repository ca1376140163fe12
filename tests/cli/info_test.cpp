// z5 info: every header field and directory entry, as text and as one JSON document.
#include "tests/cli/json_value.h"
#include "tests/cli/z5_runner.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace {
// A file whose every field differs from the defaults a writer would use: a 128-byte prefix,
// Shift-JIS texts, a comment with characters JSON must escape, and three kinds of block.
FileLayout unusualFile() {
  FileLayout layout;
  // These 128 bytes move the header off byte 0, so headerOffset and the block positions are right
  // only if they count the prefix.
  layout.prefix.assign(128, 0xEE);
  layout.artist = "\x8e\x52\x93\x63";   // 山田
  layout.subtitle = "SAMPLE";
  layout.title = "Title \"quoted\" \\ back";
  layout.saver = "some saver";
  layout.number = 4242;
  // The year 2000 divides by 400 and so has a 29 February; a conversion that treats every century
  // year as common would print 1 March.
  layout.timeStamp = 951782400;   // 2000-02-29 00:00:00 UTC
  layout.depth = 15;
  layout.aspectX = 3;
  layout.aspectY = 2;
  layout.width = 40;
  layout.height = 30;
  // The space after \x01 is part of the text but also ends the hex escape: without it the a of
  // "and" would be read as another hex digit.
  layout.comment = std::string("tab\there\x01 and \x82\xa0 end\r\nnext");
  // After the type come flag 1, width 16, height 8, x 2, y 3 and value 77, all different, so that
  // two swapped columns cannot go unnoticed.
  layout.blocks.push_back(BlockLayout{"Z5SF", 1, 16, 8, 2, 3, 77, 0, Bytes(10, 0)});
  layout.blocks.push_back(BlockLayout{"note", 0, 0, 0, 0, 0, 0, 0, Bytes(5, 'x')});
  layout.blocks.push_back(BlockLayout{"Z5SS", 0, 40, 30, 0, 0, 0, 0, Bytes(6, 0)});
  return layout;
}

// Returns a shared null value when the member is absent, so the caller can go on comparing after
// the failure is recorded. EXPECT is needed because ASSERT works only in functions returning void.
const JsonValue& member(const JsonValue& object, const char* name) {
  static const JsonValue missing;
  const JsonValue* v = object.find(name);
  EXPECT_NE(v, nullptr) << "no member " << name;
  return v ? *v : missing;
}

TEST(InfoJson, IsOneArrayWithEveryFieldOfEveryFile) {
  ScratchDir dir;
  std::string good = dir.path("good.Z5"), bad = dir.path("bad.Z5");
  WriteFileBytes(good, BuildZag5File(unusualFile()));
  WriteFileBytes(bad, Bytes{'n', 'o', 't', ' ', 'Z', 'A', 'G', '5'});
  // The bad file stands between two good ones: it must fail the run with status 1, yet still get
  // its own entry and not stop the third.
  Z5Run run = RunZ5({"info", "--json", good, bad, good});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("bad.Z5: not a ZAG5 file (result 5)"), std::string::npos) << run.err;
  JsonValue doc;
  std::string error;
  ASSERT_TRUE(ParseJson(run.out, &doc, &error)) << error << "\n" << run.out;
  ASSERT_EQ(doc.kind, JsonValue::kArray);
  // This has to be an ASSERT, since the lines below index items 0 to 2 directly.
  ASSERT_EQ(doc.items.size(), 3u);
  EXPECT_EQ(member(doc.items[1], "error").text, "not a ZAG5 file (result 5)");
  EXPECT_EQ(member(doc.items[1], "file").text, bad);

  const JsonValue& f = doc.items[0];
  EXPECT_EQ(member(f, "file").text, good);
  struct TextField {
    const char* name;
    std::string text, hex;
  };
  // The hex covers the whole stored field: artist is 4 bytes plus 14 spaces, subtitle 6 bytes plus
  // 2. The decoded text comes without that padding.
  const TextField texts[] = {
      {"artist", "山田", "8e529363" + std::string("2020202020202020202020202020")},
      {"subtitle", "SAMPLE", "53414d504c452020"},
      {"title", "Title \"quoted\" \\ back", ""},
      {"saver", "some saver", ""},
      {"comment", "tab\there\x01 and あ end\r\nnext", "74616209686572650120616e642082a020656e640d0a6e657874"},
  };
  for (const TextField& t : texts) {
    EXPECT_EQ(member(f, t.name).text, t.text) << t.name;
    const JsonValue& hex = member(f, (std::string(t.name) + "Hex").c_str());
    EXPECT_EQ(hex.kind, JsonValue::kString) << t.name;
    // An empty expectation, as for title and saver, checks only that the hex member is a string.
    if (!t.hex.empty()) {
      EXPECT_EQ(hex.text, t.hex) << t.name;
    }
  }
  struct NumberField {
    const char* name;
    double value;
  };
  const NumberField numbers[] = {{"number", 4242}, {"timeStamp", 951782400}, {"depth", 15}, {"aspectX", 3},
                                 {"aspectY", 2},   {"width", 40},            {"height", 30}, {"headerOffset", 128}};
  for (const NumberField& n : numbers) {
    EXPECT_EQ(member(f, n.name).kind, JsonValue::kNumber) << n.name;
    EXPECT_EQ(member(f, n.name).number, n.value) << n.name;
  }
  const JsonValue& blocks = member(f, "blocks");
  ASSERT_EQ(blocks.items.size(), 3u);
  // Positions are true file offsets, behind the prefix, header and comment.
  double first = 128 + 124 + unusualFile().comment.size() + 1;
  // The comment is 26 bytes long, so first is 128 + 124 + 26 + 1 = 279. The length of 36 counts
  // the 10 payload bytes and 26 bytes in front of them.
  const NumberField z5sf[] = {{"position", first}, {"length", 36}, {"width", 16}, {"height", 8}, {"x", 2},
                              {"y", 3},            {"flag", 1},    {"value", 77}};
  EXPECT_EQ(member(blocks.items[0], "type").text, "Z5SF");
  for (const NumberField& n : z5sf) EXPECT_EQ(member(blocks.items[0], n.name).number, n.value) << n.name;
  EXPECT_EQ(member(blocks.items[1], "type").text, "note");
  EXPECT_EQ(member(blocks.items[1], "position").number, first + 36);
  // An absent width would also read as 0 here, but member() would already have recorded a failure.
  EXPECT_EQ(member(blocks.items[1], "width").number, 0);
  EXPECT_EQ(member(blocks.items[2], "type").text, "Z5SS");
  // The note block is 13 bytes long with its 5 payload bytes, so this one starts at 279 + 36 + 13
  // = 328.
  EXPECT_EQ(member(blocks.items[2], "position").number, first + 36 + 13);
  // The failed file in between must neither add members to the next object nor take any away.
  EXPECT_EQ(doc.items[2].members.size(), f.members.size());
}

// Windows file names are always Unicode; elsewhere a name is any bytes.
#ifndef _WIN32
TEST(InfoJson, ANameThatIsNotUtf8StillGivesValidJson) {
  ScratchDir dir;
  // The byte 0xFF occurs nowhere in valid UTF-8.
  std::string name = dir.path("odd\xff.Z5");
  FileLayout layout;
  layout.blocks.push_back(BlockLayout{"Z5SF", 0, 4, 2, 0, 0, 0, 0, Bytes(4, 0)});
  WriteFileBytes(name, BuildZag5File(layout));
  Z5Run run = RunZ5({"info", "--json", name});
  ASSERT_EQ(run.status, 0) << run.err;
  JsonValue doc;
  std::string error;
  ASSERT_TRUE(ParseJson(run.out, &doc, &error)) << error;
  // The bad byte comes out as U+FFFD, the replacement character, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(member(doc.items[0], "file").text, dir.path("odd\xEF\xBF\xBD.Z5"));
}
#endif

TEST(InfoText, ShowsTheFieldsAndTheDirectoryOfEachFile) {
  ScratchDir dir;
  std::string good = dir.path("good.Z5");
  WriteFileBytes(good, BuildZag5File(unusualFile()));
  // Naming the same file twice is enough to check how two reports are separated.
  Z5Run run = RunZ5({"info", good, good});
  ASSERT_EQ(run.status, 0) << run.err;
  const char* expected[] = {
      "  artist:       山田\n",
      "  title:        Title \"quoted\" \\ back\n",
      "  number:       4242\n",
      "  time stamp:   2000-02-29 00:00:00 UTC (951782400)\n",
      "  depth:        15 bits\n",
      "  pixel aspect: 3:2\n",
      "  size:         40 x 30\n",
      "  header at:    byte 128\n",
      // A control character could drive the terminal; it is shown as an escape instead.
      "  comment:      tab\there\\x01 and あ end\n                next\n",
      "  blocks:       3\n",
      "    1    Z5SF         279         36     16      8      2      3     1         77\n",
      "    2    note         315         13      0      0      0      0     0          0\n",
  };
  // Each piece is searched for on its own, so the order of the lines is not checked.
  for (const char* line : expected) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\nin\n" << run.out;
  EXPECT_EQ(run.out.find(good + "\n"), 0u);
  // A blank line comes before the second report, while the first starts at the very beginning of
  // the output.
  EXPECT_NE(run.out.find("\n\n" + good + "\n"), std::string::npos);
}

TEST(InfoText, ReportsATruncatedFileAndFails) {
  ScratchDir dir;
  std::string cut = dir.path("cut.Z5");
  Bytes bytes = BuildZag5File(unusualFile());
  // The last block has only 6 payload bytes, so dropping 20 removes them and part of what stands
  // before them.
  bytes.resize(bytes.size() - 20);
  WriteFileBytes(cut, bytes);
  Z5Run run = RunZ5({"info", cut});
  EXPECT_EQ(run.status, 1);
  // The cut goes into the third block's header, so the directory shows two.
  EXPECT_NE(run.out.find("  blocks:       2\n"), std::string::npos) << run.out;
  // The block's type can still be named although its header is incomplete. The expected text stops
  // before the byte number, which is left unchecked.
  EXPECT_NE(run.err.find("cut.Z5: the file is truncated: block 3 (Z5SS) ends at byte"), std::string::npos) << run.err;
}
}
