// The file commands from the keyboard alone (Alt and the mnemonics, typing into the file
// dialog, Tab, Enter and Escape in the header dialogs), and screenshots of the header dialogs
// and of a paused load's busy menu.
#include "app/progress.h"
#include "tests/app/files_fixtures.h"

#include <atomic>

namespace {
TEST(FilesKeyboardTest, OpenHeaderAndSaveAsWithoutAMouse) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring source = viewer.path(L"keys.Z5");
    SaveTestFile(source, 200, 80, "Z5SS", 24, 1, 1, "keys", "typed");
    ASSERT_TRUE(viewer.bringToFront(viewer.mainWindow()));

    // Alt, F, O; the name typed into the file dialog and Enter.
    viewer.pressKeys({VK_MENU, 'F'});
    viewer.pressKey('O');
    HWND open = viewer.waitForWindow([](HWND w) { return IsWindowVisible(w) && GetDlgItem(w, 0x47C); });
    ASSERT_NE(open, nullptr);
    viewer.typeText(source);
    viewer.pressKey(VK_RETURN);
    ASSERT_TRUE(WaitForNewPicture(viewer, nullptr));

    // Alt, I, H opens the header view; Escape closes it.
    viewer.pressKeys({VK_MENU, 'I'});
    viewer.pressKey('H');
    HWND view = viewer.waitForDialog(L"ZAG5 Header");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(FieldText(view, IDC_LOAD_COMMENT), L"typed");
    ASSERT_TRUE(viewer.bringToFront(view));
    viewer.pressKey(VK_ESCAPE);
    ASSERT_TRUE(viewer.waitUntil([&] { return !IsWindow(view); }));
    EXPECT_EQ(Snapshot(viewer).headerDialog, nullptr);

    // Alt, F, A; a name; in the header dialog Tab to the comment, where Enter is a new line,
    // Tab on and Enter for Ok.
    std::wstring target = viewer.path(L"typed.Z5");
    ASSERT_TRUE(viewer.bringToFront(viewer.mainWindow()));
    viewer.pressKeys({VK_MENU, 'F'});
    viewer.pressKey('A');
    HWND save = viewer.waitForWindow([](HWND w) { return IsWindowVisible(w) && GetDlgItem(w, 0x47C); });
    ASSERT_NE(save, nullptr);
    viewer.typeText(target);
    viewer.pressKey(VK_RETURN);
    HWND header = viewer.waitForDialog(L"ZAG5 Header");
    ASSERT_NE(header, nullptr);
    for (int i = 0; i < 6; ++i) viewer.pressKey(VK_TAB);
    viewer.typeText(L"a");
    viewer.pressKey(VK_RETURN);
    viewer.typeText(L"b");
    EXPECT_TRUE(IsWindowVisible(header)) << "Enter in the comment is a new line";
    viewer.pressKey(VK_TAB);
    viewer.pressKey(VK_RETURN);
    ASSERT_TRUE(viewer.waitUntil([&] {
      return GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES && !Snapshot(viewer).saving;
    }, 10000));
    LoadInfo info{};
    ASSERT_EQ(LoadPicture(Utf8Of(target).c_str(), &info, kFlagSynchronous, nullptr), kResultOk);
    ASSERT_NE(info.comment, nullptr);
    EXPECT_STREQ(static_cast<const char*>(BlockLock(info.comment)), "a\r\nb");
    BlockUnlock(info.comment);
    FreeGlobalBlock(info.comment);
    FreeGlobalBlock(info.picture);

    // Escape cancels the header dialog and nothing is written.
    std::wstring cancelled = viewer.path(L"cancelled.Z5");
    ASSERT_TRUE(viewer.bringToFront(viewer.mainWindow()));
    viewer.pressKeys({VK_MENU, 'F'});
    viewer.pressKey('A');
    ASSERT_NE(viewer.waitForWindow([](HWND w) { return IsWindowVisible(w) && GetDlgItem(w, 0x47C); }), nullptr);
    viewer.typeText(cancelled);
    viewer.pressKey(VK_RETURN);
    header = viewer.waitForDialog(L"ZAG5 Header");
    ASSERT_NE(header, nullptr);
    viewer.pressKey(VK_ESCAPE);
    ASSERT_TRUE(viewer.waitUntil([&] { return !IsWindow(header); }));
    Sleep(200);
    EXPECT_EQ(GetFileAttributesW(cancelled.c_str()), INVALID_FILE_ATTRIBUTES);
  });
}

std::atomic<int> g_reports;
void pausingCallBack(uint16_t block, uint16_t blocks, uint16_t line, uint16_t lines) {
  LoadCallBack(block, blocks, line, lines);
  // Pauses when the progress line first shows, so the screenshot has it.
  if (line == 10 && g_reports++ == 0) {
    PostMessageW(g_viewer.mainWindow, WM_COMMAND, CMD_BUSY_LOADING, 0);
    DWORD tick = GetTickCount();
    while (GetTickCount() == tick) Sleep(1);
  }
}

TEST(FilesKeyboardTest, ScreenshotsOfTheHeaderDialogsAndAPausedLoad) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    // The sample with Japanese header texts and a 2:1 aspect.
    ASSERT_TRUE(OpenZag5(viewer, SourceFile(L"samples/wide_ss15.Z5")));
    viewer.postCommand(CMD_HEADER);
    HWND view = viewer.waitForDialog(L"ZAG5 Header");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(viewer.bringToFront(view));
    EXPECT_TRUE(viewer.saveScreenshot(view, L"files_load_header_dialog"));
    PostMessageW(view, WM_CLOSE, 0, 0);
    ASSERT_TRUE(viewer.waitUntil([&] { return !IsWindow(view); }));

    SetEnvironmentVariableW(L"ZAG_USER", L"\u753B\u5BB6\u3055\u3093");
    viewer.postCommand(CMD_SAVE_AS);
    ASSERT_TRUE(viewer.fillOpenFileDialog(viewer.path(L"shot.Z5")));
    HWND header = viewer.waitForDialog(L"ZAG5 Header");
    ASSERT_NE(header, nullptr);
    SetDlgItemTextW(header, IDC_SAVE_TITLE, L"\u65E5\u672C\u8A9E\u306E\u30BF\u30A4\u30C8\u30EB");
    SetDlgItemTextW(header, IDC_SAVE_COMMENT, L"\u4E00\u884C\u76EE\r\nsecond line");
    ASSERT_TRUE(viewer.bringToFront(header));
    EXPECT_TRUE(viewer.saveScreenshot(header, L"files_save_header_dialog"));
    viewer.pressButton(header, IDCANCEL);
    ASSERT_TRUE(viewer.waitUntil([&] { return !IsWindow(header); }));

    std::wstring tall = viewer.path(L"tall.Z5");
    SaveTestFile(tall, 200, 2000);
    viewer.onViewerThread([] { g_viewer.loadCallBack = pausingCallBack; });
    MemoryHandle before = Snapshot(viewer).picture;
    // Wide enough for the whole busy item; the window keeps this size until the load ends.
    viewer.onViewerThread([&] { MoveWindow(viewer.mainWindow(), 0, 0, 480, 240, TRUE); });
    ASSERT_TRUE(viewer.bringToFront(viewer.mainWindow()));
    ASSERT_TRUE(OpenThroughDialog(viewer, CMD_OPEN, tall));
    ASSERT_TRUE(viewer.waitUntil([] { return g_reports > 0; }));
    Sleep(200);
    EXPECT_EQ(Snapshot(viewer).menuFirstId, CMD_BUSY_LOADING);
    EXPECT_TRUE(viewer.saveScreenshot(viewer.mainWindow(), L"files_paused_load"));
    viewer.postCommand(CMD_BUSY_LOADING);
    ASSERT_TRUE(WaitForNewPicture(viewer, before, 30000));
  });
}
}  // namespace
