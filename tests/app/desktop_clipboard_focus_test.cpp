// Copy and Paste through the clipboard, which the whole display shares (hence a focus test).
#include "app/command_ids.h"
#include "app/display.h"
#include "app/viewer_state.h"
#include "image/bmp_reader.h"
#include "image/dib.h"
#include "platform/memory.h"
#include "tests/app/desktop_test_support.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace desktoptest;

namespace {

// The refusal shown when the clipboard offers nothing that can be pasted; the tests find the box
// by this text.
const wchar_t kNoDib[] = L"DIBデータがないよ～ん。";

TEST(ClipboardTest, CopyThenPasteGivesTheSamePictureAtOneToOneWithoutAPalette) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    void* original = MakeTestPicture(240, 160, PatternColour);
    // The colours are copied out before the viewer gets the picture, since the paste later puts
    // another in its place and the original may no longer be read.
    std::vector<uint32_t> colours = PictureColours(original);
    ASSERT_TRUE(ShowPicture(viewer, original));
    // With the clipboard emptied first, a CF_DIB found after the command must come from this copy
    // and not from an earlier test.
    ASSERT_TRUE(EmptyTheClipboard(viewer));

    viewer.postCommand(CMD_COPY);
    ASSERT_TRUE(viewer.waitUntil([] { return IsClipboardFormatAvailable(CF_DIB) != FALSE; }));
    // The system derives CF_BITMAP from a CF_DIB, so programs that know only bitmaps can take the
    // copy too.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_TRUE(MainMenuIsBack(viewer));
    EXPECT_TRUE(viewer.waitUntil(ClipboardIsClosed));

    // Pasting resets the view and never makes a display palette, whatever the setting says.
    void* copied = nullptr;
    // Notes the current picture, then sets a palette wish, a zoom of 50 and a ratio of 3 : 2. All
    // differ from what the paste must leave, so a reset that does not happen shows up below.
    viewer.onViewerThread([&] {
      copied = g_viewer.picture;
      g_viewer.usePalette = 1;
      g_viewer.zoomPercent = 50;
      g_viewer.aspectX = 3;
      g_viewer.aspectY = 2;
      ComputeScale();
    });
    viewer.postCommand(CMD_PASTE);
    // The command is posted, so a changed picture pointer is the sign that the paste has happened.
    // The pointer is read on the viewer thread, which is the one that changes it.
    ASSERT_TRUE(viewer.waitUntil([&] {
      void* now = nullptr;
      viewer.onViewerThread([&] { now = g_viewer.picture; });
      return now != copied;
    }));
    EXPECT_TRUE(MainMenuIsBack(viewer));
    EXPECT_TRUE(viewer.waitUntil(ClipboardIsClosed));
    EXPECT_TRUE(viewer.noDialogFor(200));
    viewer.onViewerThread([&] {
      EXPECT_EQ(g_viewer.fromOtherSource, 1);
      EXPECT_EQ(g_viewer.fromZag5File, 0);
      EXPECT_EQ(g_viewer.zoomPercent, 100);
      EXPECT_EQ(g_viewer.aspectX, 1);
      EXPECT_EQ(g_viewer.aspectY, 1);
      EXPECT_EQ(g_viewer.displayPalette, nullptr);
      EXPECT_EQ(PictureColours(g_viewer.picture), colours);
    });
    // What is painted is the picture, pixel for pixel .
    ASSERT_TRUE(viewer.bringToFront(viewer.mainWindow()));
    // The whole client area is marked for painting, and UpdateWindow then has WM_PAINT handled
    // before it returns, so the pixels read next are those of a finished painting.
    InvalidateRect(viewer.mainWindow(), nullptr, TRUE);
    UpdateWindow(viewer.mainWindow());
    Pixels shown = viewer.clientPixels();
    // The size is asserted before the loop, which reads 240 x 160 pixels and would otherwise go
    // past the end of a smaller capture.
    ASSERT_EQ(shown.width, 240);
    ASSERT_EQ(shown.height, 160);
    // Wrong pixels are counted instead of reported singly, so a bad painting gives one failure and
    // not up to 38,400.
    int wrong = 0;
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 240; ++x) wrong += shown.at(x, y) != PatternColour(x, y);
    EXPECT_EQ(wrong, 0);
    viewer.saveScreenshot(viewer.mainWindow(), L"desktop_after_paste");
  });
}

// A pasted picture as today's programs put one on the clipboard (a later header version,
// channel masks, top-down rows) comes out as the same plain picture as the BMP file.
TEST(ClipboardTest, PastedPicturesOfEveryHeaderVersionAreNormalised) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    for (const wchar_t* name : {L"bits32_v5.bmp", L"bits24_topdown.bmp", L"bits16_v5.bmp", L"bits8_v5.bmp"}) {
      SCOPED_TRACE(testing::Message() << std::string(name, name + wcslen(name)));
      std::wstring path = SourceFile(std::wstring(L"tests/image/fixtures/") + name);
      std::vector<uint8_t> file = ReadWholeFile(path);
      // Besides catching a missing fixture, this keeps the unsigned size() - 14 below from
      // wrapping round to a huge length.
      ASSERT_GT(file.size(), 14u);
      // A BMP file starts with a file header of 14 bytes that a CF_DIB does not have. What follows
      // it, the info header, colours and rows, is the packed form the clipboard carries.
      ASSERT_TRUE(PutOnClipboard(viewer, CF_DIB, file.data() + 14, file.size() - 14));
      void* before = nullptr;
      viewer.onViewerThread([&] { before = g_viewer.picture; });
      viewer.postCommand(CMD_PASTE);
      ASSERT_TRUE(viewer.waitUntil([&] {
        void* now = nullptr;
        viewer.onViewerThread([&] { now = g_viewer.picture; });
        return now != before;
      }));
      ASSERT_TRUE(MainMenuIsBack(viewer));
      std::string utf8Path;
      for (wchar_t c : path) utf8Path += char(c);   // the source tree's path is ASCII
      // The same file is read through the BMP reader, so the test compares two ways into the
      // viewer and needs no stored pixel values.
      MemoryHandle expected = LoadBmpHandle(utf8Path.c_str());
      ASSERT_NE(expected, nullptr);
      // A failed ASSERT inside this lambda leaves only the lambda, so the block freed below is
      // released even when a pixel differs.
      viewer.onViewerThread([&] {
        DibInfo shown{}, wanted{};
        GetDibInfo(g_viewer.picture, &shown);
        GetDibInfo(expected, &wanted);
        EXPECT_EQ(shown.width, wanted.width);
        EXPECT_EQ(shown.height, wanted.height);
        EXPECT_EQ(shown.bitCount, wanted.bitCount);
        for (uint32_t y = 0; y < uint32_t(wanted.height); ++y)
          for (uint32_t x = 0; x < uint32_t(wanted.width); ++x)
            ASSERT_EQ(GetDibPixel(g_viewer.picture, x, y), GetDibPixel(expected, x, y)) << x << "," << y;
      });
      // The loaded block belongs to the test and was never given to the viewer, so it is freed in
      // each round.
      FreeGlobalBlock(expected);
    }
  });
}

// Nothing that is not a packed picture fitting inside its block is pasted, and the picture
// shown stays as it was.
TEST(ClipboardTest, PasteWithoutASoundPictureKeepsTheCurrentOne) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    ASSERT_TRUE(ShowPicture(viewer, MakeTestPicture(16, 8, PatternColour)));
    void* shown = nullptr;
    viewer.onViewerThread([&] { shown = g_viewer.picture; });

    // A valid picture to spoil: a header of 40 bytes and two rows. Four pixels of 3 bytes make 12
    // bytes a row, already a multiple of 4, so the rows need no padding.
    std::vector<uint8_t> sound(40 + 12 * 2, 0x55);
    // Little-endian header fields: size 40, width 4, height 2, one plane and 24 bits per pixel.
    uint8_t header[16] = {40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
    std::copy(header, header + 16, sound.begin());
    // Clears the rest of the header, which still holds the 0x55 filling. Zero there means no
    // compression and no colour table.
    std::fill(sound.begin() + 16, sound.begin() + 40, 0);
    // With a height of 3 the rows would need 36 bytes, but only 24 follow the header.
    std::vector<uint8_t> moreRows = sound;
    moreRows[8] = 3;                      // one row more than the block holds
    std::vector<uint8_t> badHeader = sound;
    badHeader[0] = 39;
    std::vector<uint8_t> tooShort(sound.begin(), sound.begin() + 20);
    const wchar_t text[] = L"only text";
    // A PNG, as X11 programs offer one under the name "PNG", damaged three ways.
    Pixels pattern{6, 4, {}};
    for (int i = 0; i < 24; ++i) pattern.values.push_back(PatternColour(i % 6, i / 6));
    std::wstring pngFile = viewer.path(L"pattern.png");
    ASSERT_TRUE(WritePng(pngFile, pattern));
    std::vector<uint8_t> png = ReadWholeFile(pngFile);
    ASSERT_GT(png.size(), 40u);
    // The file is longer than 40 bytes, so its first half keeps the signature of 8 bytes whole. It
    // is recognised as a PNG and must fail later, in its contents.
    std::vector<uint8_t> cutPng(png.begin(), png.begin() + png.size() / 2);
    std::vector<uint8_t> noisyPng(png.begin(), png.begin() + 8);
    // The bytes come from a formula, 11, 48, 85 and so on modulo 256, so the noise is the same in
    // each run.
    for (int i = 0; i < 200; ++i) noisyPng.push_back(uint8_t(i * 37 + 11));
    UINT pngFormat = RegisterClipboardFormatW(L"PNG");
    // Each case owns a copy of its bytes. The last one is a valid picture offered under the wrong
    // name, which must be refused because the format decides how the bytes are read.
    struct Case {
      const char* what;
      UINT format;
      std::vector<uint8_t> bytes;
    } cases[] = {
        {"only text", CF_UNICODETEXT,
         std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(text),
                              reinterpret_cast<const uint8_t*>(text) + sizeof text)},
        {"more rows than the block holds", CF_DIB, moreRows},
        {"a header size no picture has", CF_DIB, badHeader},
        {"shorter than its header", CF_DIB, tooShort},
        {"a PNG cut short", pngFormat, cutPng},
        {"a PNG signature and noise", pngFormat, noisyPng},
        {"a packed picture under the name PNG", pngFormat, sound},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(PutOnClipboard(viewer, c.format, c.bytes.data(), c.bytes.size()));
      viewer.postCommand(CMD_PASTE);
      HWND box = viewer.waitForMessageBox(kNoDib);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(ViewerSession::windowText(box), L"Error !");
      viewer.pressButton(box, IDOK);
      EXPECT_TRUE(MainMenuIsBack(viewer));
      // The next round puts new data on the clipboard, which it can do only after the viewer has
      // closed it.
      EXPECT_TRUE(viewer.waitUntil(ClipboardIsClosed));
      viewer.onViewerThread([&] {
        // An unchanged pointer shows that the old picture was kept, not replaced by an equal one.
        EXPECT_EQ(g_viewer.picture, shown);
        EXPECT_EQ(g_viewer.fromOtherSource, 1);
      });
    }
  });
}

// Without a CF_DIB, a PNG (as X11 programs offer one) is pasted as the same plain picture; a
// window that was maximized is restored and fitted to it.
TEST(ClipboardTest, APngAloneIsPastedIntoTheRestoredWindow) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    Pixels pattern{150, 50, {}};
    // Filled row by row from the top, the order in which the picture's colours and the client
    // pixels are compared with it below.
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 150; ++x) pattern.values.push_back(PatternColour(x, y));
    std::wstring pngFile = viewer.path(L"pattern.png");
    ASSERT_TRUE(WritePng(pngFile, pattern));
    std::vector<uint8_t> png = ReadWholeFile(pngFile);
    ASSERT_TRUE(PutOnClipboard(viewer, RegisterClipboardFormatW(L"PNG"), png.data(), png.size()));
    viewer.postMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    // The paste must meet a window that is already maximized, or the check that it is restored
    // would prove nothing.
    ASSERT_TRUE(viewer.waitUntil([&] { return IsZoomed(viewer.mainWindow()) != FALSE; }));

    viewer.postCommand(CMD_PASTE);
    ASSERT_TRUE(WaitForPastedPicture(viewer));
    EXPECT_TRUE(viewer.noDialogFor(100));
    EXPECT_TRUE(MainMenuIsBack(viewer));
    EXPECT_TRUE(viewer.waitUntil(ClipboardIsClosed));
    viewer.onViewerThread([&] {
      DibInfo info{};
      GetDibInfo(g_viewer.picture, &info);
      EXPECT_EQ(info.bitCount, 24);
      EXPECT_EQ(PictureColours(g_viewer.picture), pattern.values);
      EXPECT_FALSE(IsZoomed(viewer.mainWindow()));
      RECT client{};
      GetClientRect(viewer.mainWindow(), &client);
      EXPECT_EQ(client.right, 150);
      EXPECT_EQ(client.bottom, 50);
    });
    // The client area is exactly 150 x 50, so the whole capture can be compared with the pattern,
    // with no border to leave out.
    EXPECT_EQ(viewer.clientPixels().values, pattern.values);
    viewer.saveScreenshot(viewer.mainWindow(), L"png_pasted_while_maximized");
  });
}

// A sound picture that cannot be held is a shortage of memory, and the current picture stays.
TEST(ClipboardTest, PasteWithoutMemoryKeepsTheCurrentPicture) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    ASSERT_TRUE(ShowPicture(viewer, MakeTestPicture(16, 8, PatternColour)));
    void* shown = nullptr;
    viewer.onViewerThread([&] { shown = g_viewer.picture; });
    std::vector<uint8_t> file = ReadWholeFile(SourceFile(L"tests/image/fixtures/bits24.bmp"));
    ASSERT_GT(file.size(), 14u);
    ASSERT_TRUE(PutOnClipboard(viewer, CF_DIB, file.data() + 14, file.size() - 14));
    // Makes the next counted allocation fail. It is set only now, when the shown picture and the
    // clipboard data exist, so that the failure falls on the paste.
    viewer.onViewerThread([] { FailNthAllocation(1); });
    viewer.postCommand(CMD_PASTE);
    EXPECT_TRUE(viewer.answerMessageBox(L"メモリが足りないよ～ん。", IDOK));
    // Zero turns the failing off again, before anything else needs memory.
    viewer.onViewerThread([] { FailNthAllocation(0); });
    EXPECT_TRUE(MainMenuIsBack(viewer));
    EXPECT_TRUE(viewer.waitUntil(ClipboardIsClosed));
    viewer.onViewerThread([&] { EXPECT_EQ(g_viewer.picture, shown); });
  });
}

// The boxes of the copy and paste failures, and the clipboard closed after each.
TEST(ClipboardTest, FailuresShowTheirBoxes) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    // No picture has been shown yet, so there is nothing to copy. This refusal has the caption
    // "Message", while the clipboard failures below have "Error !".
    viewer.postCommand(CMD_COPY);
    HWND box = viewer.waitForMessageBox(L"DIBデータがありません。");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ViewerSession::windowText(box), L"Message");
    viewer.pressButton(box, IDOK);

    ASSERT_TRUE(ShowPicture(viewer, MakeTestPicture(8, 8, PatternColour)));
    // Another program holds the clipboard open.
    ASSERT_TRUE(OpenClipboard(nullptr));
    struct {
      int command;
      const wchar_t* text;
    } cases[] = {{CMD_COPY, L"クリップボードが\nオープンできません。"}, {CMD_PASTE, L"クリップボードが使えないよ～ん。"}};
    for (const auto& c : cases) {
      viewer.postCommand(c.command);
      box = viewer.waitForMessageBox(c.text);
      EXPECT_NE(box, nullptr) << c.command;
      // Goes on instead of asserting: leaving the test here would skip CloseClipboard and keep the
      // clipboard from the tests that follow.
      if (!box) continue;
      EXPECT_EQ(ViewerSession::windowText(box), L"Error !");
      viewer.pressButton(box, IDOK);
      EXPECT_TRUE(MainMenuIsBack(viewer));
    }
    // The test opened the clipboard itself, so it must close it before checking that the viewer
    // left nothing open.
    CloseClipboard();
    EXPECT_TRUE(viewer.waitUntil(ClipboardIsClosed));
  });
}

// Edit > Copy and Edit > Paste from the keyboard alone, and Enter answering the refusal.
TEST(ClipboardTest, CopyAndPasteFromTheKeyboard) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    void* picture = MakeTestPicture(64, 40, PatternColour);
    std::vector<uint32_t> colours = PictureColours(picture);
    ASSERT_TRUE(ShowPicture(viewer, picture));
    ASSERT_TRUE(EmptyTheClipboard(viewer));
    ASSERT_TRUE(viewer.bringToFront(viewer.mainWindow()));
    viewer.pressKeys({VK_MENU, 'E'});
    viewer.pressKey('C');
    ASSERT_TRUE(viewer.waitUntil([] { return IsClipboardFormatAvailable(CF_DIB) != FALSE; }));
    // The keys below need the Edit menu, which is missing while a busy menu is on the bar.
    ASSERT_TRUE(MainMenuIsBack(viewer));

    // The copied picture has the same colours as the one to be pasted. Releasing it first means
    // that a picture found afterwards must come from the paste.
    viewer.onViewerThread([] { ReleasePicture(); });
    viewer.pressKeys({VK_MENU, 'E'});
    viewer.pressKey('P');
    ASSERT_TRUE(WaitForPastedPicture(viewer));
    viewer.onViewerThread([&] { EXPECT_EQ(PictureColours(g_viewer.picture), colours); });

    const wchar_t text[] = L"text";
    // sizeof counts bytes and includes the closing zero, which CF_UNICODETEXT requires. Putting
    // the text there also replaces the picture copied above, so this paste has to be refused.
    ASSERT_TRUE(PutOnClipboard(viewer, CF_UNICODETEXT, text, sizeof text));
    viewer.pressKeys({VK_MENU, 'E'});
    viewer.pressKey('P');
    HWND box = viewer.waitForMessageBox(kNoDib);
    ASSERT_NE(box, nullptr);
    viewer.pressKey(VK_RETURN);
    EXPECT_TRUE(viewer.waitForClosed(box));
  });
}

}  // namespace
