// The in-process driver for end-to-end tests of the viewer.
//
// RunViewerTest starts the real main window (the same StartViewer and message loop as
// z5win32.exe) on the test's main thread and runs the test body on a second thread, which
// drives the window the way a person would: by commands, keystrokes, message boxes and dialogs.
// Each run gets a temporary directory of its own (removed afterwards) and a settings file in
// it, so tests running side by side in one Wine prefix never share settings.
//
//   RunViewerTest({}, [](ViewerSession& viewer) {
//     viewer.postCommand(CMD_EXIT);
//   });
//
// Helpers wait with a timeout and return null or false when it runs out, so a test fails
// instead of hanging. When the body returns, a window still open is closed with Exit.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <source_location>
#include <functional>
#include <string>
#include <vector>

struct ViewerOptions {
  // What follows the program name on the command line.
  std::wstring commandLine;
  // Written to the run's settings file before start; empty: no settings file.
  std::string settings;
  int show = SW_SHOWNORMAL;
};

// A captured rectangle: 0x00RRGGBB pixels, top row first.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> values;
  uint32_t at(int x, int y) const { return values[static_cast<size_t>(y) * width + x]; }
};

// How long a helper waits by default: generous for a loaded machine with two cores, and spent
// only when what it waits for does not come.
constexpr int kWaitMs = 15000;

class ViewerSession {
 public:
  HWND mainWindow() const { return mainWindow_; }
  bool windowAlive() const { return IsWindow(mainWindow_) != FALSE; }
  // The run's own directory and a path inside it.
  const std::wstring& directory() const { return directory_; }
  std::wstring path(const std::wstring& name) const { return directory_ + L"\\" + name; }
  const std::wstring& settingsFile() const { return settingsFile_; }
  // The settings file's text, or empty when there is none.
  std::string settingsText() const;

  // Runs `work` on the viewer's thread and waits for it; g_viewer may be read and changed there.
  // It runs after whatever was posted to the viewer before, so it also sees their effect.
  // A viewer's thread that stays busy for a minute is taken as hung: the test program ends,
  // naming the caller.
  void onViewerThread(const std::function<void()>& work,
                      std::source_location caller = std::source_location::current()) const;

  // Runs `work` on the viewer's thread without waiting for it, for work that opens a modal
  // box the test then answers; the returned flag turns true when it has finished.
  std::shared_ptr<std::atomic<bool>> startOnViewerThread(std::function<void()> work) const;

  // Commands and messages, posted: the viewer may open a modal dialog in answer.
  void postCommand(int id) const;
  void postMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

  // The state of a main-menu item after the menu has been prepared as when it opens
  // (WM_INITMENU), as GetMenuState returns it; 0xFFFFFFFF for an item the menu lacks.
  UINT menuState(int id) const;
  // The text of the menu bar's items, left to right.
  std::vector<std::wstring> menuBarTexts() const;

  // The first window of the viewer's thread that satisfies `accept`, waited for.
  HWND waitForWindow(const std::function<bool(HWND)>& accept, int timeoutMs = kWaitMs) const;
  // A dialog (#32770) of the viewer's thread with this caption.
  HWND waitForDialog(const std::wstring& caption, int timeoutMs = kWaitMs) const;
  // A message box of the viewer's thread whose text (static 0xFFFF) is `text`.
  HWND waitForMessageBox(const std::wstring& text, int timeoutMs = kWaitMs) const;
  // Any message box of the viewer's thread, whatever its text.
  HWND waitForAnyMessageBox(int timeoutMs = kWaitMs) const;
  // Presses a dialog's button (IDOK, IDYES, ...) as a click would.
  void pressButton(HWND dialog, int id) const;
  // Waits for the box with this text and presses `button`; false when it did not come.
  bool answerMessageBox(const std::wstring& text, int button, int timeoutMs = kWaitMs) const;
  // Fills the open-file dialog's name field (0x47C) and presses OK.
  bool fillOpenFileDialog(const std::wstring& fileName, int timeoutMs = kWaitMs) const;
  // True once the viewer's message loop has ended (after WM_DESTROY has run).
  bool waitForViewerEnd(int timeoutMs = kWaitMs) const;
  // After the viewer ended: true when start-up failed (StartViewer returned false).
  bool startFailed() const { return startFailed_; }
  // True once `window` is gone.
  bool waitForClosed(HWND window, int timeoutMs = kWaitMs) const;
  // Polls `condition` until it holds.
  bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs) const;
  // True when no message box or dialog of the viewer's thread appears within the time.
  bool noDialogFor(int milliseconds) const;

  // Keyboard input as a person gives it, to the foreground window (tests using it need the
  // display to themselves: name them *_focus_test.cpp). bringToFront is false when the window
  // did not come to the front and stay there.
  bool bringToFront(HWND window) const;
  void pressKey(WORD virtualKey) const;
  void pressKeys(std::initializer_list<WORD> chord) const;   // held together, e.g. {VK_MENU, 'F'}
  void typeText(const std::wstring& text) const;

  // The client area as it is on the screen (the window must not be covered).
  Pixels clientPixels() const;
  // A PNG of the window as shown on the screen, in the build tree's artifacts folder.
  bool saveScreenshot(HWND window, const std::wstring& name) const;

  static std::wstring windowText(HWND window);
  static std::wstring className(HWND window);
  // The text of a message box, or empty for another window.
  static std::wstring messageBoxText(HWND box);

 private:
  friend void RunViewerTest(const ViewerOptions&, const std::function<void(ViewerSession&)>&);
  HWND mainWindow_ = nullptr;
  HWND helperWindow_ = nullptr;
  DWORD viewerThread_ = 0;
  HANDLE viewerDone_ = nullptr;
  std::atomic<bool> startFailed_{false};
  std::wstring directory_;
  std::wstring settingsFile_;
};

// A 24-bit packed DIB whose pixel (x, y), top row 0, is colour(x, y) (0x00RRGGBB).
void* MakeTestPicture(int width, int height, const std::function<uint32_t(int, int)>& colour);
// A colour that differs from its neighbours in every channel, so a shifted copy shows.
uint32_t PatternColour(int x, int y);

// Starts the viewer, runs `body` on a second thread and returns once the viewer has ended.
void RunViewerTest(const ViewerOptions& options, const std::function<void(ViewerSession&)>& body);

// The folder screenshots go to, made when missing.
std::wstring ArtifactDirectory();
// A file of the source tree (e.g. L"samples/chelsea_ss24.Z5") as a Windows path.
std::wstring SourceFile(const std::wstring& relative);

// The whole of a file; empty when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::wstring& path);

// Writes 0x00RRGGBB pixels, top row first, as an RGB PNG.
bool WritePng(const std::wstring& path, const Pixels& pixels);
