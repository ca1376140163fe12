// Start-up with a ZAG5.DLL of another version: the box, and no window. This program runs
// beside a stand-in library (other_version/) instead of the real one.
#include "app/main_window.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

namespace {
// Windows sends WM_DESTROY to a window whose WM_CREATE returned -1; Wine does not. The main
// window is wrapped as it is made, so that it gets the message as Windows gives it, while the
// window still exists.
WNDPROC s_mainWindowProc = nullptr;

LRESULT CALLBACK destroyingAfterFailedCreate(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CallWindowProcW(s_mainWindowProc, window, message, wParam, lParam);
  if (message == WM_CREATE && result == -1) CallWindowProcW(s_mainWindowProc, window, WM_DESTROY, 0, 0);
  return result;
}

LRESULT CALLBACK wrapMainWindow(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    HWND window = reinterpret_cast<HWND>(wParam);
    if (ViewerSession::className(window) == kMainWindowClass) {
      s_mainWindowProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(destroyingAfterFailedCreate)));
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(VersionTest, AnotherLibraryVersionStopsTheStartAndLeavesTheSettings) {
  const std::string kSettings = "[z5win32]\r\npalette=1\r\nhvpath=C:\\tools\\hv.exe\r\n";
  HHOOK hook = SetWindowsHookExW(WH_CBT, wrapMainWindow, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  bool boxSeen = false;
  ViewerOptions options;
  options.settings = kSettings;
  RunViewerTest(options, [&](ViewerSession& viewer) {
    HWND box = viewer.waitForMessageBox(L"\"ZAG5.DLL\" のバージョンが違います。");
    ASSERT_NE(box, nullptr);
    boxSeen = true;
    EXPECT_EQ(viewer.windowText(box), L"Error !");
    viewer.pressButton(box, IDOK);
    ASSERT_TRUE(viewer.waitForViewerEnd());
    EXPECT_TRUE(viewer.startFailed());
    EXPECT_FALSE(viewer.windowAlive());
    EXPECT_EQ(viewer.settingsText(), kSettings) << "settings that were never read are not written";
  });
  UnhookWindowsHookEx(hook);
  EXPECT_TRUE(boxSeen);
  EXPECT_NE(s_mainWindowProc, nullptr) << "the main window was not wrapped";
}
}  // namespace
