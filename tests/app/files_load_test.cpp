// Opening ZAG5 and BMP files: the menus during and after a load, pause and resume, damaged
// files, and the header view with the About box.
#include "app/progress.h"
#include "tests/app/files_fixtures.h"

#include <atomic>
#include <ctime>

namespace {
bool greyed(UINT state) { return (state & MF_GRAYED) != 0; }

// Greyed state of the items that depend on the picture: Save As, Copy, Copy To HV, Header.
std::vector<bool> pictureItems(const ViewerSession& viewer) {
  return {greyed(viewer.menuState(CMD_SAVE_AS)), greyed(viewer.menuState(CMD_COPY)),
          greyed(viewer.menuState(CMD_COPY_TO_HV)), greyed(viewer.menuState(CMD_HEADER))};
}

TEST(FilesLoadTest, MenuStateFollowsWhatWasOpened) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    // A name outside the code pages and longer than 127 characters opens like any other.
    std::wstring zag5 = viewer.path(L"\u96EA\u2603_" + std::wstring(140, L'n') + L".Z5");
    std::wstring bmp = viewer.path(L"b.bmp");
    std::wstring broken = viewer.path(L"broken.Z5");
    SaveTestFile(zag5, 8, 4);
    WriteBmp8(bmp, 5, 3);
    WriteBytes(broken, Bytes{'n', 'o', 't', ' ', 'Z', '5'});

    MemoryHandle before = Snapshot(viewer).picture;
    ASSERT_TRUE(OpenThroughDialog(viewer, CMD_OPEN_BMP, bmp));
    ASSERT_TRUE(WaitForNewPicture(viewer, before));
    EXPECT_EQ(pictureItems(viewer), (std::vector<bool>{false, false, false, true})) << "after a BMP";

    ASSERT_TRUE(OpenZag5(viewer, zag5));
    EXPECT_EQ(pictureItems(viewer), (std::vector<bool>{false, false, false, false})) << "after a ZAG5 file";

    ASSERT_TRUE(OpenThroughDialog(viewer, CMD_OPEN, broken));
    ASSERT_TRUE(viewer.answerMessageBox(LoadText(kResultOpenFailed), IDOK));
    ASSERT_TRUE(viewer.waitUntil([&] { return Snapshot(viewer).menuFirstId == -1 && !Snapshot(viewer).loading; }));
    EXPECT_EQ(pictureItems(viewer), (std::vector<bool>{false, false, false, false})) << "after a failed load";
  });
}

// The limit is the library's, and the viewer's BMP reader is the library's: a setting made
// through ZAG5.DLL itself (as any module of the process would make it) bounds Open BMP.
TEST(FilesLoadTest, TheLibrarysMemoryLimitBoundsOpenBmp) {
  using SetLimit = void (*)(uint64_t);
  HMODULE library = GetModuleHandleW(L"ZAG5.DLL");
  ASSERT_NE(library, nullptr);
  auto setLimit = reinterpret_cast<SetLimit>(reinterpret_cast<void*>(GetProcAddress(library, "SetPictureMemoryLimit")));
  ASSERT_NE(setLimit, nullptr);
  RunViewerTest({}, [&](ViewerSession& viewer) {
    std::wstring large = viewer.path(L"large.bmp");
    std::wstring small = viewer.path(L"small.bmp");
    WriteBmp8(large, 200, 150);   // a picture of 31,064 bytes
    WriteBmp8(small, 8, 6);       // 1,112 bytes
    auto width = [&] {
      DibInfo dib;
      GetDibInfo(Snapshot(viewer).picture, &dib);
      return dib.width;
    };

    ASSERT_TRUE(OpenThroughDialog(viewer, CMD_OPEN_BMP, large));
    ASSERT_TRUE(WaitForNewPicture(viewer, nullptr));
    ASSERT_EQ(width(), 200);

    setLimit(4096);
    MemoryHandle before = Snapshot(viewer).picture;
    ASSERT_TRUE(OpenThroughDialog(viewer, CMD_OPEN_BMP, large));
    // Refused, the large picture never comes; a picture the limit does not bound still opens.
    bool largeOpened = WaitForNewPicture(viewer, before, 2000);
    bool smallOpened = OpenThroughDialog(viewer, CMD_OPEN_BMP, small) && WaitForNewPicture(viewer, before);
    setLimit(kDefaultPictureMemoryLimit);
    EXPECT_FALSE(largeOpened);
    ASSERT_TRUE(smallOpened);
    EXPECT_EQ(width(), 8);
  });
}

// The menu and cursor each time the main window's frame is laid out, which a menu switch and
// the window's fit both do; consecutive repeats are dropped.
struct BusyStep {
  int menuFirstId;
  bool waitCursor;
  bool operator==(const BusyStep&) const = default;
};
std::vector<BusyStep> g_steps;
HWND g_tracedWindow;

LRESULT CALLBACK traceFrames(int code, WPARAM wParam, LPARAM lParam) {
  auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && message->hwnd == g_tracedWindow && message->message == WM_NCCALCSIZE) {
    BusyStep step{static_cast<int>(GetMenuItemID(GetMenu(g_tracedWindow), 0)),
                  GetCursor() == LoadCursorW(nullptr, IDC_WAIT)};
    if (g_steps.empty() || !(g_steps.back() == step)) g_steps.push_back(step);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(FilesLoadTest, BusyMenusAndCursorsComeInTheirOrder) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring zag5 = viewer.path(L"a.Z5");
    SaveTestFile(zag5, 64, 32);
    HHOOK hook = nullptr;
    viewer.onViewerThread([&] {
      g_tracedWindow = viewer.mainWindow();
      hook = SetWindowsHookExW(WH_CALLWNDPROC, traceFrames, nullptr, GetCurrentThreadId());
    });
    ASSERT_NE(hook, nullptr);
    ASSERT_TRUE(OpenZag5(viewer, zag5));
    std::vector<BusyStep> steps;
    viewer.onViewerThread([&] {
      UnhookWindowsHookEx(hook);
      steps = g_steps;
    });
    // The cursor while the file is read is not the load's to choose.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().menuFirstId, CMD_BUSY_LOADING);
    std::vector<BusyStep> rest(steps.begin() + 1, steps.end());
    EXPECT_EQ(rest, (std::vector<BusyStep>{{CMD_BUSY_DECREASING, false}, {CMD_BUSY_DECREASING, true}, {-1, false}}));
  });
}

// Counts the library's progress reports and pauses the load at the first one, through the
// busy item as a click would.
std::atomic<int> g_reports;
void pausingCallBack(uint16_t block, uint16_t blocks, uint16_t line, uint16_t lines) {
  if (g_reports++ == 0) {
    PostMessageW(g_viewer.mainWindow, WM_COMMAND, CMD_BUSY_LOADING, 0);
    // The driver looks at its queue when the tick changes; a fast load could end within one.
    DWORD tick = GetTickCount();
    while (GetTickCount() == tick) Sleep(1);
  }
  LoadCallBack(block, blocks, line, lines);
}

TEST(FilesLoadTest, ALoadPausesAndResumesThroughItsBusyItemAndCannotBeClosed) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring zag5 = viewer.path(L"tall.Z5");
    const int rows = 3000;
    SaveTestFile(zag5, 300, rows);
    viewer.onViewerThread([] { g_viewer.loadCallBack = pausingCallBack; });
    MemoryHandle before = Snapshot(viewer).picture;
    ASSERT_TRUE(OpenThroughDialog(viewer, CMD_OPEN, zag5));
    ASSERT_TRUE(viewer.waitUntil([] { return g_reports > 0; }));

    auto progress = [&] {
      std::wstring text;
      viewer.onViewerThread([&] { text = g_viewer.progressText; });
      return text;
    };
    Sleep(200);
    int reportsPaused = g_reports;
    std::wstring textPaused = progress();
    Sleep(400);
    EXPECT_EQ(g_reports, reportsPaused) << "no rows while paused";
    EXPECT_EQ(progress(), textPaused);
    EXPECT_LT(reportsPaused, rows);
    ViewerSnapshot paused = Snapshot(viewer);
    EXPECT_EQ(paused.loading, 1);
    EXPECT_EQ(paused.menuFirstId, CMD_BUSY_LOADING);

    // Closing during the load is refused without a question.
    viewer.postMessage(WM_CLOSE);
    EXPECT_TRUE(viewer.noDialogFor(300));
    EXPECT_TRUE(viewer.windowAlive());

    viewer.postCommand(CMD_BUSY_LOADING);
    ASSERT_TRUE(WaitForNewPicture(viewer, before, 30000));
    EXPECT_EQ(g_reports, rows);
    EXPECT_TRUE(viewer.windowAlive());
  });
}

TEST(FilesLoadTest, ADamagedFileShowsItsMessageAndKeepsThePicture) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring good = viewer.path(L"good.Z5");
    SaveTestFile(good, 40, 30, "Z5SS", 24, 3, 2, "first");
    Bytes file = ReadWholeFile(good);
    ASSERT_GT(file.size(), 300u);

    struct Broken {
      const wchar_t* name;
      Bytes bytes;
      int code;
    };
    Bytes huge = file, depth = file, magic = file;
    PutBe16(&huge, 116, 65535);
    PutBe16(&huge, 118, 65535);
    PutBe16(&depth, 110, 16);
    magic[0] = 'X';
    std::vector<Broken> cases = {
        {L"empty.Z5", {}, kResultOpenFailed},
        {L"magic.Z5", magic, kResultOpenFailed},
        {L"header.Z5", Bytes(file.begin(), file.begin() + 100), kResultOpenFailed},
        {L"canvas.Z5", huge, kResultNoMemory},
        {L"depth.Z5", depth, kResultUnsupported},
    };

    ASSERT_TRUE(OpenZag5(viewer, good));
    ViewerSnapshot loaded = Snapshot(viewer);
    LoadInfo header = *loaded.loadInfo;
    for (const Broken& broken : cases) {
      std::wstring path = viewer.path(broken.name);
      WriteBytes(path, broken.bytes);
      LoadInfo probe{};
      int code = LoadPicture(Utf8Of(path).c_str(), &probe, kFlagSynchronous, nullptr);
      ASSERT_NE(code, kResultOk) << broken.name;
      EXPECT_EQ(code, broken.code) << broken.name;

      ASSERT_TRUE(OpenThroughDialog(viewer, CMD_OPEN, path));
      HWND box = viewer.waitForMessageBox(LoadText(code));
      ASSERT_NE(box, nullptr) << broken.name;
      EXPECT_EQ(viewer.windowText(box), L"Message");
      EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
      viewer.pressButton(box, IDOK);
      ASSERT_TRUE(viewer.waitUntil([&] { return !Snapshot(viewer).loading; }));

      ViewerSnapshot after = Snapshot(viewer);
      EXPECT_EQ(after.picture, loaded.picture) << broken.name;
      EXPECT_EQ(after.loadInfo, loaded.loadInfo) << broken.name;
      EXPECT_EQ(after.fromZag5File, 1);
      EXPECT_EQ(after.menuFirstId, -1);
      EXPECT_EQ(std::memcmp(after.loadInfo, &header, sizeof header), 0) << broken.name;
    }
    // The header view still shows the first file.
    viewer.postCommand(CMD_HEADER);
    HWND dialog = viewer.waitForDialog(L"ZAG5 Header");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_ARTIST).substr(0, 5), L"first");
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_WIDTH), L"40");
  });
}

TEST(FilesLoadTest, AFileWithAspectZeroIsShownAtOneToOne) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring path = viewer.path(L"flat.Z5");
    SaveTestFile(path, 300, 120, "Z5SF", 24, 0, 3);
    ASSERT_TRUE(OpenZag5(viewer, path));
    RECT client;
    GetClientRect(viewer.mainWindow(), &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 120);
    viewer.postCommand(CMD_HEADER);
    HWND dialog = viewer.waitForDialog(L"ZAG5 Header");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_ASPECT_X), L"0");
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_ASPECT_Y), L"3");
  });
}

// The local calendar time of a stamp, worked out through the system's own time conversions.
SYSTEMTIME localTimeOf(uint32_t stamp) {
  ULARGE_INTEGER ticks;
  ticks.QuadPart = (uint64_t(stamp) + 11644473600ull) * 10000000ull;
  FILETIME utc{ticks.LowPart, ticks.HighPart};
  SYSTEMTIME universal, local;
  FileTimeToSystemTime(&utc, &universal);
  SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
  return local;
}

// Header views open on the viewer's thread.
// Messages that reach the traced window when something raises, shows or activates it.
HWND g_raisedWindow;
int g_raises;

LRESULT CALLBACK traceRaises(int code, WPARAM wParam, LPARAM lParam) {
  auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && message->hwnd == g_raisedWindow) {
    bool raised = false;
    switch (message->message) {
      case WM_ACTIVATE: raised = LOWORD(message->wParam) != WA_INACTIVE; break;
      case WM_NCACTIVATE: raised = message->wParam != FALSE; break;
      case WM_SHOWWINDOW: raised = message->wParam != FALSE; break;
      case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<const WINDOWPOS*>(message->lParam);
        raised = (pos->flags & SWP_NOZORDER) == 0 || (pos->flags & SWP_NOACTIVATE) == 0;
        break;
      }
    }
    if (raised) ++g_raises;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

int headerViews(const ViewerSession& viewer) {
  struct Count {
    DWORD thread;
    int views;
  } count{GetWindowThreadProcessId(viewer.mainWindow(), nullptr), 0};
  EnumWindows(
      [](HWND w, LPARAM p) WINAPI -> BOOL {
        auto* c = reinterpret_cast<Count*>(p);
        if (GetWindowThreadProcessId(w, nullptr) == c->thread && ViewerSession::windowText(w) == L"ZAG5 Header") ++c->views;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count.views;
}

TEST(FilesLoadTest, TheHeaderViewShowsTheFileAndStaysOpenAcrossLoads) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring first = viewer.path(L"first.Z5");
    std::wstring second = viewer.path(L"second.Z5");
    // Artist "あ", a comment with LF line ends and a time stamp past 2^31.
    SaveTestFile(first, 33, 22, "Z5SS", 15, 4, 3, "\x82\xA0", "line 1\nline 2 \x8A\xBF");
    Bytes bytes = ReadWholeFile(first);
    const uint32_t stamp = 0x90000000u;
    PutBe32(&bytes, 102, stamp);
    WriteBytes(first, bytes);
    SaveTestFile(second, 10, 10, "Z5SF", 24, 1, 1, "second");

    ASSERT_TRUE(OpenZag5(viewer, first));
    viewer.postCommand(CMD_HEADER);
    HWND dialog = viewer.waitForDialog(L"ZAG5 Header");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog, Snapshot(viewer).headerDialog);
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_ARTIST), L"\u3042" + std::wstring(16, L' '));
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_SUBTITLE), L"first   ");
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_SAVER).substr(0, 16), L"ZAG5.DLL ver0.60");
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_NUMBER), L"42");
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_WIDTH), L"33");
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_HEIGHT), L"22");
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_ASPECT_X), L"4");
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_ASPECT_Y), L"3");
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_DEPTH), L"15");
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_COMMENT), L"line 1\r\nline 2 \u6F22");
    SYSTEMTIME local = localTimeOf(stamp);
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_YEAR), std::to_wstring(local.wYear));
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_MONTH), std::to_wstring(local.wMonth));
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_DAY), std::to_wstring(local.wDay));
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_HOUR), std::to_wstring(local.wHour));
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_MINUTE), std::to_wstring(local.wMinute));
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_SECOND), std::to_wstring(local.wSecond));

    // A second load leaves the view as it was, and Header neither opens another nor raises it.
    ASSERT_TRUE(OpenZag5(viewer, second));
    // Which window is active depends on what else is on the shared display, so the check is
    // that the command itself, handled in one go on the viewer's thread, sends the view nothing
    // that would raise, show or activate it.
    HHOOK hook = nullptr;
    viewer.onViewerThread([&] {
      g_raisedWindow = dialog;
      g_raises = 0;
      hook = SetWindowsHookExW(WH_CALLWNDPROC, traceRaises, nullptr, GetCurrentThreadId());
      SendMessageW(viewer.mainWindow(), WM_COMMAND, CMD_HEADER, 0);
      if (hook) UnhookWindowsHookEx(hook);
    });
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(g_raises, 0);
    EXPECT_EQ(headerViews(viewer), 1);
    EXPECT_EQ(FieldText(dialog, IDC_LOAD_WIDTH), L"33");
    EXPECT_EQ(Snapshot(viewer).headerDialog, dialog);

    // Closed, it can be opened again, now for the second file.
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    ASSERT_TRUE(viewer.waitForClosed(dialog));
    EXPECT_EQ(Snapshot(viewer).headerDialog, nullptr);
    viewer.postCommand(CMD_HEADER);
    HWND again = viewer.waitForDialog(L"ZAG5 Header");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(FieldText(again, IDC_LOAD_WIDTH), L"10");
    EXPECT_EQ(FieldText(again, IDC_LOAD_COMMENT), L"");
  });
}

TEST(FilesLoadTest, AboutNamesTheProgramAndTheLibraryVersion) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    viewer.postCommand(CMD_ABOUT);
    HWND box = viewer.waitForDialog(L"About");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetWindow(box, GW_OWNER), viewer.mainWindow());
    EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
    std::wstring text = viewer.messageBoxText(box);
    EXPECT_NE(text.find(L"ZAG5 Load & Save Utility"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"ver0.60"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"\n            "), std::wstring::npos) << "the identification line";
    viewer.pressButton(box, IDOK);
    EXPECT_TRUE(viewer.waitForClosed(box));
  });
}
// The picture is fitted while the busy menu is shown; the main menu that comes back wraps
// into more lines over a narrow window and must not take rows from the picture.
TEST(FilesLoadTest, ANarrowPictureKeepsItsHeightWhenTheMainMenuComesBack) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring bmp = viewer.path(L"narrow.bmp");
    WriteBmp8(bmp, 40, 30);
    MemoryHandle before = Snapshot(viewer).picture;
    ASSERT_TRUE(OpenThroughDialog(viewer, CMD_OPEN_BMP, bmp));
    ASSERT_TRUE(WaitForNewPicture(viewer, before));
    ASSERT_TRUE(viewer.waitUntil([&] { return Snapshot(viewer).menuFirstId == -1 && !Snapshot(viewer).loading; }));
    RECT client{};
    viewer.onViewerThread([&] { GetClientRect(viewer.mainWindow(), &client); });
    EXPECT_EQ(client.bottom - client.top, 30);
    EXPECT_GE(client.right - client.left, 40);
  });
}

}  // namespace
