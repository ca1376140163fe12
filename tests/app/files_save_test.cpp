// Save As through the save header dialog: what is written, the overwrite question, refused
// fields, pictures of fewer than 24 bits, and the artist taken from the environment.
#include "tests/app/files_fixtures.h"

namespace {
// Save As up to the header dialog, with `chosen` picked in the file dialog.
HWND openSaveHeader(const ViewerSession& viewer, const std::wstring& chosen) {
  // The command is posted, so the test goes on at once to fill the dialogs that the command brings
  // up.
  viewer.postCommand(CMD_SAVE_AS);
  if (!viewer.fillOpenFileDialog(chosen)) return nullptr;
  return viewer.waitForDialog(L"ZAG5 Header");
}

// SendMessageW returns only after the control has handled the text, so the pointer stays valid
// long enough and a read straight afterwards sees what the control kept of it.
void setField(HWND dialog, int id, const std::wstring& text) {
  SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// BM_CLICK acts as a press and release, so the dialog is notified as for a real click. Setting the
// check state directly would not tell it.
void click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Save As to `chosen` with `title` typed, up to the box that the dialog's OK brings.
HWND boxAfterSaveHeader(const ViewerSession& viewer, const std::wstring& chosen, const std::wstring& title) {
  // The result is whichever message box comes first, so callers tell the overwrite question from a
  // refusal by its caption and text. A null result means that some step on the way failed.
  HWND dialog = openSaveHeader(viewer, chosen);
  if (!dialog) return nullptr;
  setField(dialog, IDC_SAVE_TITLE, title);
  viewer.pressButton(dialog, IDOK);
  return viewer.waitForAnyMessageBox();
}

bool checkedButton(HWND dialog, int id) { return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The path must not exist before the save. With an existing file the condition could hold before
// the save has begun, which is why the overwrite test waits for the size to grow instead. The
// file's existence alone would not do either, as a file still being written exists too.
bool waitForSaved(const ViewerSession& viewer, const std::wstring& path) {
  return viewer.waitUntil([&] {
    ViewerSnapshot s = Snapshot(viewer);
    return !s.saving && s.menuFirstId == -1 && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }, 10000);
}

// The saved file loaded back by the library.
struct Loaded {
  LoadInfo info{};
  std::string comment;
  std::vector<PixelWord> pixels;
};

// The load is synchronous, so info is filled when the call returns. The result is checked with
// EXPECT because ASSERT cannot be used in a function that returns a value.
Loaded loadBack(const std::wstring& path) {
  Loaded loaded;
  EXPECT_EQ(LoadPicture(Utf8Of(path).c_str(), &loaded.info, kFlagSynchronous, nullptr), kResultOk) << Utf8Of(path);
  if (loaded.info.comment) {
    // The comment is copied up to its NUL while the block is locked; the pointer is not used after
    // the unlock.
    loaded.comment = static_cast<const char*>(BlockLock(loaded.info.comment));
    BlockUnlock(loaded.info.comment);
  }
  DibInfo dib;
  GetDibInfo(loaded.info.picture, &dib);
  // One row buffer serves for all rows. They are appended from y = 0 on, so pixel (x, y) ends up
  // at y * width + x, the same order as pattern() gives.
  std::vector<PixelWord> row(dib.width);
  for (int y = 0; y < dib.height; ++y) {
    GetDibRow(loaded.info.picture, 0, y, row.data(), dib.width);
    loaded.pixels.insert(loaded.pixels.end(), row.begin(), row.end());
  }
  // Both blocks end here. The copy of info that is returned still holds their handle values, so
  // callers must use comment and pixels and leave those handles alone.
  FreeGlobalBlock(loaded.info.picture);
  FreeGlobalBlock(loaded.info.comment);
  return loaded;
}

// An 8 x 8 picture opened from a file, and `old` in `target`, which a save is to meet.
bool openPictureAndFileToSaveOver(const ViewerSession& viewer, const std::wstring& target, const Bytes& old) {
  // The opened picture comes from a file of its own, so target can hold any bytes and need not be
  // a picture.
  std::wstring source = viewer.path(L"source.Z5");
  SaveTestFile(source, 8, 8);
  WriteBytes(target, old);
  return OpenZag5(viewer, source);
}

// The length stops at the first NUL or at size, so a field without a NUL is not read past its end.
std::string field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The mask drops the bits that a depth does not keep. With 0xF8F8F8 each colour byte keeps its
// upper five bits, so 0xFF becomes 0xF8; 0xFFFFFF leaves the colours whole.
std::vector<PixelWord> pattern(int width, int height, PixelWord mask) {
  std::vector<PixelWord> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(PatternColour(x, y) & mask);
  return pixels;
}

TEST(FilesSaveTest, TheDialogSavesWhatWasTypedToTheEditedPath) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring source = viewer.path(L"source.Z5");
    // The source is 24 bits deep and in Z5SF, yet the dialog is expected to start at 15 and Z5SS.
    // Only the aspect, 3 to 2, is taken over from the picture, so the values are chosen to differ
    // from the defaults.
    SaveTestFile(source, 24, 10, "Z5SF", 24, 3, 2);
    ASSERT_TRUE(OpenZag5(viewer, source));
    MemoryHandle shown = Snapshot(viewer).picture;

    std::wstring chosen = viewer.path(L"chosen.Z5");
    HWND dialog = openSaveHeader(viewer, chosen);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FieldText(dialog, IDC_SAVE_FILE), chosen);
    EXPECT_EQ(FieldText(dialog, IDC_SAVE_TITLE), L"");
    EXPECT_EQ(FieldText(dialog, IDC_SAVE_NUMBER), L"0");
    EXPECT_EQ(FieldText(dialog, IDC_SAVE_ASPECT_X), L"3");
    EXPECT_EQ(FieldText(dialog, IDC_SAVE_ASPECT_Y), L"2");
    EXPECT_TRUE(checkedButton(dialog, IDC_SAVE_DEPTH_15));
    EXPECT_TRUE(checkedButton(dialog, IDC_SAVE_FORMAT_Z5SS));
    for (int id : {IDC_SAVE_DEPTH_8, IDC_SAVE_FORMAT_2, IDC_SAVE_FORMAT_3})
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;

    std::wstring edited = viewer.path(L"edited.bmp");
    setField(dialog, IDC_SAVE_FILE, edited);
    setField(dialog, IDC_SAVE_ARTIST, L"\u4F5C\u8005");
    setField(dialog, IDC_SAVE_TITLE, L"\u65B0\u3057\u3044 title");
    // 65535 is the highest number accepted; RefusedFieldsKeepTheDialogOpenAndSaveNothing shows
    // 65536 being turned down.
    setField(dialog, IDC_SAVE_NUMBER, L"65535");
    setField(dialog, IDC_SAVE_ASPECT_X, L"5");
    setField(dialog, IDC_SAVE_ASPECT_Y, L"4");
    setField(dialog, IDC_SAVE_COMMENT, L"one\r\n\u6F22");
    viewer.pressButton(dialog, IDOK);
    // The typed extension is replaced, so edited.bmp is written as edited.Z5. The path picked
    // first in the file dialog must then stay unused.
    std::wstring written = viewer.path(L"edited.Z5");
    ASSERT_TRUE(waitForSaved(viewer, written));
    EXPECT_EQ(GetFileAttributesW(chosen.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Snapshot(viewer).picture, shown) << "the saved picture stays the current one";

    Loaded loaded = loadBack(written);
    // The artist is padded with spaces to 18 bytes: two characters of two bytes each in code page
    // 932, then 14 spaces. The 19th byte is left for the NUL.
    EXPECT_EQ(field(loaded.info.artist, 19), std::string("\x8D\xEC\x8E\xD2") + std::string(14, ' '));
    // Three characters of two bytes and the six of " title" make the 12 bytes compared; the
    // padding after them is left out.
    EXPECT_EQ(field(loaded.info.title, 31).substr(0, 12), "\x90\x56\x82\xB5\x82\xA2 title");
    // The subtitle comes from the name of the file written, without extension, padded to eight
    // bytes.
    EXPECT_EQ(field(loaded.info.subtitle, 9), "edited  ");
    EXPECT_EQ(loaded.info.number, 65535);
    EXPECT_EQ(loaded.info.aspectX, 5);
    EXPECT_EQ(loaded.info.aspectY, 4);
    EXPECT_EQ(loaded.info.depth, 15);
    EXPECT_EQ(loaded.comment, "one\r\n\x8A\xBF");
    // At 15 bits the low three bits of each colour byte are lost, so the expected colours are
    // masked in the same way.
    EXPECT_EQ(loaded.pixels, pattern(24, 10, 0xF8F8F8));

    // Depth and format are separate choices: 24 stays chosen when Z5SF is picked after it.
    std::wstring deep = viewer.path(L"deep_\u2603_" + std::wstring(140, L'd') + L".Z5");
    // The name holds U+2603, which code page 932 lacks, and 140 more letters, so this save works
    // only if the path gets through as Unicode and at full length.
    dialog = openSaveHeader(viewer, deep);
    ASSERT_NE(dialog, nullptr);
    click(dialog, IDC_SAVE_DEPTH_24);
    click(dialog, IDC_SAVE_FORMAT_Z5SF);
    EXPECT_TRUE(checkedButton(dialog, IDC_SAVE_DEPTH_24));
    EXPECT_FALSE(checkedButton(dialog, IDC_SAVE_DEPTH_15));
    EXPECT_TRUE(checkedButton(dialog, IDC_SAVE_FORMAT_Z5SF));
    EXPECT_FALSE(checkedButton(dialog, IDC_SAVE_FORMAT_Z5SS));
    viewer.pressButton(dialog, IDOK);
    ASSERT_TRUE(waitForSaved(viewer, deep));
    Bytes bytes = ReadWholeFile(deep);
    // The checks below index the bytes directly, up to offset 128, so a shorter file has to end
    // the test here.
    ASSERT_GT(bytes.size(), 130u);
    EXPECT_EQ(Be16(bytes, 110), 24);
    size_t block = 125;   // an empty comment: the directory starts right after its NUL
    EXPECT_EQ(std::string(bytes.begin() + block, bytes.begin() + block + 4), "Z5SF");
    // Nothing is masked this time: at 24 bits each colour must come back exactly.
    EXPECT_EQ(loadBack(deep).pixels, pattern(24, 10, 0xFFFFFF));
  });
}

TEST(FilesSaveTest, AnExistingFileIsOverwrittenOnlyAfterYes) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    // The dialog names a BMP; the file really written is the .Z5 beside it, which exists.
    std::wstring target = viewer.path(L"exists.Z5");
    Bytes old{'o', 'l', 'd'};
    ASSERT_TRUE(openPictureAndFileToSaveOver(viewer, target, old));

    HWND question = boxAfterSaveHeader(viewer, viewer.path(L"exists.bmp"), L"kept");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(viewer.windowText(question), L"Message");
    // The question has to name the .Z5 file that would be lost, not the .bmp name that was picked.
    EXPECT_NE(viewer.messageBoxText(question).find(target), std::wstring::npos) << viewer.messageBoxText(question);
    viewer.pressButton(question, IDNO);
    // The question must be gone before the next OK, or the later wait for any message box could
    // find this one again.
    ASSERT_TRUE(viewer.waitForClosed(question));

    // The dialog is looked up afresh after No, and its title shows that the typed fields were
    // kept.
    HWND dialog = viewer.waitForDialog(L"ZAG5 Header");
    ASSERT_NE(dialog, nullptr) << "No goes back to the header dialog";
    EXPECT_EQ(FieldText(dialog, IDC_SAVE_TITLE), L"kept");
    EXPECT_EQ(ReadWholeFile(target), old);

    viewer.pressButton(dialog, IDOK);
    question = viewer.waitForAnyMessageBox();
    ASSERT_NE(question, nullptr);
    viewer.pressButton(question, IDYES);
    // The target exists from the start, so its presence proves nothing. The save has ended when
    // the file has outgrown the three old bytes and saving is zero.
    ASSERT_TRUE(viewer.waitUntil([&] { return ReadWholeFile(target).size() > old.size() && !Snapshot(viewer).saving; }));
    EXPECT_EQ(field(loadBack(target).info.title, 31).substr(0, 4), "kept");
  });
}

TEST(FilesSaveTest, AReadOnlyFileIsNeverReplaced) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring target = viewer.path(L"locked.Z5");
    Bytes old{'o', 'l', 'd'};
    ASSERT_TRUE(openPictureAndFileToSaveOver(viewer, target, old));
    // The attribute is set only now because the helper above had to write the file first.
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));

    HWND refusal = boxAfterSaveHeader(viewer, target, L"kept");
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(viewer.windowText(refusal), L"Error !");
    // The Japanese text after the path says that the file is read-only and cannot be overwritten.
    EXPECT_EQ(viewer.messageBoxText(refusal), target + L" は読み取り専用です。\n上書きできません。");
    viewer.pressButton(refusal, IDOK);
    ASSERT_TRUE(viewer.waitForClosed(refusal));
    HWND dialog = viewer.waitForDialog(L"ZAG5 Header");
    ASSERT_NE(dialog, nullptr) << "the user chooses again";
    EXPECT_EQ(FieldText(dialog, IDC_SAVE_TITLE), L"kept");
    viewer.pressButton(dialog, IDCANCEL);
    ASSERT_TRUE(viewer.waitForClosed(dialog));
    EXPECT_EQ(ReadWholeFile(target), old);
    // The archive bit is masked out since the file system may set it by itself when a file is
    // written. Read-only must be all that remains.
    EXPECT_EQ(GetFileAttributesW(target.c_str()) & ~DWORD(FILE_ATTRIBUTE_ARCHIVE), DWORD(FILE_ATTRIBUTE_READONLY));

    // Made read-only while the overwrite question is open: the library refuses it (result 5),
    // and its result box tells so.
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL));
    dialog = openSaveHeader(viewer, target);
    ASSERT_NE(dialog, nullptr);
    viewer.pressButton(dialog, IDOK);
    HWND question = viewer.waitForAnyMessageBox();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(viewer.windowText(question), L"Message");
    // The order matters: set before the dialog's OK, the attribute would bring the refusal tested
    // above, and the library would not be reached.
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    viewer.pressButton(question, IDYES);
    HWND result = viewer.waitForMessageBox(ResultText(SaveMessage(kResultOpenFailed), kResultOpenFailed));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(viewer.windowText(result), L"Message");
    viewer.pressButton(result, IDOK);
    // The file is compared only after the save has ended, so that a late write would be noticed.
    ASSERT_TRUE(viewer.waitUntil([&] { return !Snapshot(viewer).saving; }));
    EXPECT_EQ(ReadWholeFile(target), old);
    EXPECT_EQ(GetFileAttributesW(target.c_str()) & ~DWORD(FILE_ATTRIBUTE_ARCHIVE), DWORD(FILE_ATTRIBUTE_READONLY));
    // Windows does not delete a read-only file, so the attribute is taken off again.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  });
}

TEST(FilesSaveTest, RefusedFieldsKeepTheDialogOpenAndSaveNothing) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring source = viewer.path(L"source.Z5");
    SaveTestFile(source, 8, 8);
    ASSERT_TRUE(OpenZag5(viewer, source));
    std::wstring target = viewer.path(L"refused.Z5");
    HWND dialog = openSaveHeader(viewer, target);
    ASSERT_NE(dialog, nullptr);

    // Texts longer than their fields hold in code page 932 are cut where the user sees it.
    setField(dialog, IDC_SAVE_ARTIST, std::wstring(12, L'\u6F22'));
    EXPECT_EQ(FieldText(dialog, IDC_SAVE_ARTIST), std::wstring(9, L'\u6F22'));
    // The single-byte x makes the count odd. The title holds 30 bytes: x and 14 characters take
    // 29, and a 15th would need 31, so it is dropped whole and not split in half.
    setField(dialog, IDC_SAVE_TITLE, L"x" + std::wstring(15, L'\u6F22'));
    EXPECT_EQ(FieldText(dialog, IDC_SAVE_TITLE), L"x" + std::wstring(14, L'\u6F22'));

    // Text that code page 932 cannot hold is refused under "Error !" with the code point named,
    // numbers out of range under "Message" with the upper limit. Zero is refused for an aspect,
    // though it is the default for the number.
    struct Case {
      int id;
      std::wstring text;
      const wchar_t* caption;
      std::wstring named;   // a part of the message
    } cases[] = {
        {IDC_SAVE_ARTIST, L"snow \u2603", L"Error !", L"U+2603"},
        {IDC_SAVE_COMMENT, L"ok\r\n\u00E9", L"Error !", L"U+00E9"},
        {IDC_SAVE_NUMBER, L"65536", L"Message", L"65535"},
        {IDC_SAVE_NUMBER, L"-1", L"Message", L"65535"},
        {IDC_SAVE_ASPECT_X, L"0", L"Message", L"65535"},
        {IDC_SAVE_ASPECT_Y, L"70000", L"Message", L"65535"},
    };
    for (const Case& c : cases) {
      // One dialog serves all cases. Each puts its field back at the end, so that the next box is
      // caused by the next case alone.
      std::wstring before = FieldText(dialog, c.id);
      setField(dialog, c.id, c.text);
      viewer.pressButton(dialog, IDOK);
      HWND box = viewer.waitForAnyMessageBox();
      ASSERT_NE(box, nullptr) << c.id;
      EXPECT_EQ(viewer.windowText(box), c.caption);
      EXPECT_NE(viewer.messageBoxText(box).find(c.named), std::wstring::npos) << viewer.messageBoxText(box);
      viewer.pressButton(box, IDOK);
      ASSERT_TRUE(viewer.waitForClosed(box));
      EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog stays open";
      setField(dialog, c.id, before);
    }
    viewer.pressButton(dialog, IDCANCEL);
    ASSERT_TRUE(viewer.waitUntil([&] { return !IsWindow(dialog); }));
    // A save started by mistake would show only after the dialog has gone, so it gets a moment to
    // appear before the checks that nothing happened.
    Sleep(200);
    EXPECT_EQ(Snapshot(viewer).saving, 0);
    EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
  });
}

TEST(FilesSaveTest, AnEightBitBmpIsSavedInTwentyFourBits) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring bmp = viewer.path(L"indexed.bmp");
    // The width is no multiple of four, so rows carry padding: 37 bytes are stored as 40 at 8
    // bits, and 111 as 112 at 24. An error in the row length would shift the pixels.
    const int width = 37, height = 11;
    WriteBmp8(bmp, width, height);
    MemoryHandle before = Snapshot(viewer).picture;
    ASSERT_TRUE(OpenThroughDialog(viewer, CMD_OPEN_BMP, bmp));
    ASSERT_TRUE(WaitForNewPicture(viewer, before));

    std::wstring target = viewer.path(L"indexed.Z5");
    HWND dialog = openSaveHeader(viewer, target);
    ASSERT_NE(dialog, nullptr);
    // 15 bits would cut the palette colours, which are compared whole below.
    click(dialog, IDC_SAVE_DEPTH_24);
    viewer.pressButton(dialog, IDOK);
    ASSERT_TRUE(waitForSaved(viewer, target));
    // The save must bring no box. The second wait runs only when the check fails, to put the box's
    // text into the report.
    EXPECT_EQ(viewer.waitForAnyMessageBox(200), nullptr) << viewer.messageBoxText(viewer.waitForAnyMessageBox(10));

    std::vector<PixelWord> expected;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) expected.push_back(PaletteColour(BmpIndex(x, y)));
    EXPECT_EQ(loadBack(target).pixels, expected);
  });
}

TEST(FilesSaveTest, TheArtistComesFromTheEnvironment) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring source = viewer.path(L"source.Z5");
    SaveTestFile(source, 8, 8);
    ASSERT_TRUE(OpenZag5(viewer, source));
    // A null value removes the variable, whereas an empty string leaves it set but empty. The
    // cases below depend on that difference.
    const wchar_t* missing = nullptr;
    // ZAG_USER wins whenever it is set, even when empty; USER counts only when it is missing. The
    // last name has 25 letters and is cut to the 18 that the field holds.
    struct Case {
      const wchar_t* zagUser;
      const wchar_t* user;
      std::wstring artist;
    } cases[] = {
        {missing, missing, L""},
        {L"", L"someone", L""},
        {L"\u753B\u5BB6", L"someone", L"\u753B\u5BB6"},
        {missing, L"abcdefghijklmnopqrstuvwxy", L"abcdefghijklmnopqr"},
    };
    for (const Case& c : cases) {
      // The variables change while the viewer runs, so the dialog has to read them each time it
      // opens.
      SetEnvironmentVariableW(L"ZAG_USER", c.zagUser);
      SetEnvironmentVariableW(L"USER", c.user);
      HWND dialog = openSaveHeader(viewer, viewer.path(L"artist.Z5"));
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(FieldText(dialog, IDC_SAVE_ARTIST), c.artist) << (c.zagUser ? c.zagUser : L"(missing)");
      viewer.pressButton(dialog, IDCANCEL);
      ASSERT_TRUE(viewer.waitForClosed(dialog));
    }
    // The cut default is what is saved.
    HWND dialog = openSaveHeader(viewer, viewer.path(L"artist.Z5"));
    ASSERT_NE(dialog, nullptr);
    viewer.pressButton(dialog, IDOK);
    // Every case above was cancelled, so artist.Z5 does not exist yet: no overwrite question comes
    // up, and waiting for the file is enough.
    ASSERT_TRUE(waitForSaved(viewer, viewer.path(L"artist.Z5")));
    EXPECT_EQ(field(loadBack(viewer.path(L"artist.Z5")).info.artist, 19), "abcdefghijklmnopqr");
    // The environment belongs to the whole process, so USER is removed for the tests that follow.
    // The last case has already removed ZAG_USER.
    SetEnvironmentVariableW(L"USER", nullptr);
  });
}
}  // namespace
