// The public header means the same in C as in C++, and the 32-bit LoadInfo keeps its layout.
#include "codec/zag5.h"
#include "tests/library/record_layout.h"

#include <gtest/gtest.h>

namespace {
// The values are matched to RecordLayout by position, so their order must follow its declaration.
// Most are plain size_t, and the compiler would accept two of them swapped.
RecordLayout cppLayout() {
  return RecordLayout{sizeof(LoadInfo),  offsetof(LoadInfo, picture),  offsetof(LoadInfo, artist),
                      offsetof(LoadInfo, number), offsetof(LoadInfo, comment), sizeof(SaveInfo),
                      offsetof(SaveInfo, comment), offsetof(SaveInfo, blockValue), offsetof(HeaderRecord, blocks),
                      sizeof(BlockEntry), sizeof(DibInfo), kLibraryVersion, kResultUnsupported, kFlagSynchronous};
}

TEST(PublicHeaderTest, CAndCppAgreeOnEveryRecordAndConstant) {
  RecordLayout c{}, cpp = cppLayout();
  CRecordLayout(&c);
  EXPECT_EQ(c.loadInfoSize, cpp.loadInfoSize);
  EXPECT_EQ(c.loadInfoPicture, cpp.loadInfoPicture);
  EXPECT_EQ(c.loadInfoArtist, cpp.loadInfoArtist);
  EXPECT_EQ(c.loadInfoNumber, cpp.loadInfoNumber);
  EXPECT_EQ(c.loadInfoComment, cpp.loadInfoComment);
  EXPECT_EQ(c.saveInfoSize, cpp.saveInfoSize);
  EXPECT_EQ(c.saveInfoComment, cpp.saveInfoComment);
  EXPECT_EQ(c.saveInfoBlockValue, cpp.saveInfoBlockValue);
  EXPECT_EQ(c.headerRecordBlocks, cpp.headerRecordBlocks);
  EXPECT_EQ(c.blockEntrySize, cpp.blockEntrySize);
  EXPECT_EQ(c.dibInfoSize, cpp.dibInfoSize);
  // The constants are held against literals instead of cpp, because a changed value in the shared
  // header would change both sides and still compare equal.
  EXPECT_EQ(c.libraryVersion, 96);
  EXPECT_EQ(c.resultUnsupported, 7);
  EXPECT_EQ(c.flagSynchronous, 0x8000);
}

#if defined(_WIN32) && !defined(_WIN64)
// These offsets hold only without padding: picture starts at 6, right behind the two bytes at
// result, where natural alignment would move a four-byte handle to 8. The comment handle at 124
// fills the record up to 128.
TEST(PublicHeaderTest, LoadInfoIsThe128ByteRecordOfThe32BitBuild) {
  EXPECT_EQ(sizeof(LoadInfo), 128u);
  EXPECT_EQ(offsetof(LoadInfo, result), 4u);
  EXPECT_EQ(offsetof(LoadInfo, picture), 6u);
  EXPECT_EQ(offsetof(LoadInfo, artist), 18u);
  EXPECT_EQ(offsetof(LoadInfo, subtitle), 37u);
  EXPECT_EQ(offsetof(LoadInfo, title), 46u);
  EXPECT_EQ(offsetof(LoadInfo, saver), 77u);
  EXPECT_EQ(offsetof(LoadInfo, number), 108u);
  EXPECT_EQ(offsetof(LoadInfo, timeStamp), 110u);
  EXPECT_EQ(offsetof(LoadInfo, depth), 114u);
  EXPECT_EQ(offsetof(LoadInfo, height), 122u);
  EXPECT_EQ(offsetof(LoadInfo, comment), 124u);
}
#endif

// Code 6 has a different text for loading and for saving. A code without a text gives an empty
// string, not null, which EXPECT_STREQ tells apart.
TEST(PublicHeaderTest, MessagesAreTheLibrarysTexts) {
  EXPECT_STREQ(LoadMessage(1), "正常終了しました。");
  EXPECT_STREQ(LoadMessage(6), "ZAG5 データではありません。");
  EXPECT_STREQ(SaveMessage(6), "DIB データが不正です。");
  EXPECT_STREQ(LoadMessage(0), "");
  EXPECT_STREQ(SaveMessage(8), "");
}
}
