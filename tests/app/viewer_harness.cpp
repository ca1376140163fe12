/*
 * Runs the viewer inside the test process and drives it from a second thread. RunViewerTest starts
 * the viewer on the calling thread, with a directory and settings file of its own, and runs the
 * message loop there, while the driver thread runs the test body. The body acts through posted
 * messages, simulated keys and work handed to a helper window on the viewer's thread, and it polls
 * for windows. Two events order the end: viewerDone tells the driver that the loop is over,
 * bodyDone lets the calling thread join. The remaining functions make test pictures and write
 * captured pixels as PNG.
 */
#include "tests/app/viewer_harness.h"

#include "app/command_ids.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "image/dib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {
constexpr UINT kStartWork = WM_APP + 1;
const wchar_t kHelperClass[] = L"Z5TestHelper";

LRESULT CALLBACK helperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kStartWork) {
    // Takes over the function object that startOnViewerThread allocated, so it is deleted once it
    // has run.
    std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lParam));
    (*work)();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The class is registered once per process, the window made anew for each run. It has to be
// created on the viewer's thread, because a window's messages are dispatched on the thread that
// created it. As a message-only window it is never shown.
HWND makeHelperWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW helperClass{};
    helperClass.lpfnWndProc = helperProc;
    helperClass.hInstance = GetModuleHandleW(nullptr);
    helperClass.lpszClassName = kHelperClass;
    registered = RegisterClassW(&helperClass) != 0;
  }
  return CreateWindowExW(0, kHelperClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// The process id keeps parallel processes apart and the counter the runs within one. A directory
// left behind under the same name just moves the counter on; any other error gives an empty
// string, which RunViewerTest asserts on.
std::wstring makeRunDirectory() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  static int counter = 0;
  for (;;) {
    std::wstring dir = std::wstring(temp) + L"zag5-viewer-" + std::to_wstring(GetCurrentProcessId()) +
                       L"-" + std::to_wstring(++counter);
    if (CreateDirectoryW(dir.c_str(), nullptr)) return dir;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
}

// Pumps the viewer thread's messages until `done` is signalled, so that helpers the body
// still calls after the viewer ended get their answers.
void pumpUntil(HANDLE done) {
  while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG message;
    // The queue is emptied completely on each wake, because MsgWaitForMultipleObjects reports new
    // input only and would sleep on over messages already seen but left there.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// Carries the test and its answer through the LPARAM of EnumThreadWindows. `accept` is borrowed
// and has to outlive the enumeration.
struct EnumSearch {
  const std::function<bool(HWND)>* accept;
  HWND found;
};

BOOL CALLBACK enumAccept(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<EnumSearch*>(lParam);
  if ((*search->accept)(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// #32770 is the system's window class for dialogs. Message boxes and file dialogs have it too, so
// callers tell them apart by caption or controls.
bool isDialog(HWND window) { return ViewerSession::className(window) == L"#32770"; }

BOOL CALLBACK findEditChild(HWND child, LPARAM lParam) {
  if (ViewerSession::className(child) != L"Edit") return TRUE;
  *reinterpret_cast<bool*>(lParam) = true;
  return FALSE;
}

// A message box is a dialog with its text in static 0xFFFF and only buttons to answer it. The
// header dialogs' labels have the id 0xFFFF too, but they have edit fields and a box has none.
// An answered box is hidden at once but destroyed a little later, so only a shown one counts.
bool isMessageBox(HWND window) {
  if (!isDialog(window) || !IsWindowVisible(window) || GetDlgItem(window, 0xFFFF) == nullptr) return false;
  bool hasEdit = false;
  EnumChildWindows(window, findEditChild, reinterpret_cast<LPARAM>(&hasEdit));
  return !hasEdit;
}

// SendInput feeds the system's input, not a given window: the key goes wherever the focus is, so
// bringToFront has to come first.
void sendKey(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

// The whole of `window` (client area, or with frame when `withFrame`) as it is drawn.
Pixels capture(HWND window, bool withFrame) {
  Pixels pixels;
  RECT rect{};
  if (withFrame) {
    GetWindowRect(window, &rect);
  } else {
    GetClientRect(window, &rect);
  }
  pixels.width = rect.right - rect.left;
  pixels.height = rect.bottom - rect.top;
  if (pixels.width <= 0 || pixels.height <= 0) return {};
  HDC source = withFrame ? GetWindowDC(window) : GetDC(window);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = pixels.width;
  // A negative height makes the bitmap top-down, so the first word read is the top left pixel.
  info.bmiHeader.biHeight = -pixels.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, pixels.width, pixels.height, source, 0, 0, SRCCOPY);
  // GDI may still hold the BitBlt in its batch; the bits may be read only after the flush.
  GdiFlush();
  const auto* words = static_cast<const uint32_t*>(bits);
  pixels.values.assign(words, words + static_cast<size_t>(pixels.width) * pixels.height);
  // The fourth byte of a 32-bit pixel carries no colour. Cleared, the values compare directly with
  // 0xRRGGBB.
  for (auto& value : pixels.values) value &= 0x00FFFFFF;
  // A bitmap cannot be deleted while it is selected, so the old one goes back first. The pixels
  // were copied before, since `bits` belongs to the bitmap.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, source);
  return pixels;
}

// The CRC that PNG chunks use, one table lookup per byte. The inversions at start and end cancel
// between calls, so an earlier result passed as `crc` continues the sum over the next piece.
uint32_t crc32(const uint8_t* data, size_t length, uint32_t crc = 0) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length counts the body alone, while the CRC covers the type and the body. That is why both
// are joined in `typed` first.
void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  putBigEndian(out, static_cast<uint32_t>(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  putBigEndian(out, crc32(typed.data(), typed.size()));
}
}  // namespace

// Read in binary, so line ends come back as written. A missing file gives an empty string.
std::string ViewerSession::settingsText() const {
  std::ifstream in(std::filesystem::path(settingsFile_), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Blocks until `work` has run, which is what lets callers capture their locals by reference. It is
// for the driver thread: on the viewer's own thread it would wait for a message that only this
// thread could dispatch.
void ViewerSession::onViewerThread(const std::function<void()>& work, std::source_location caller) const {
  // Posted, not sent: it then runs after every command and message posted before it.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  startOnViewerThread([&work, done] {
    work();
    SetEvent(done);
  });
  // Generous: a clipboard call that goes through Wine's bridge to an X11 program can take many
  // seconds on a loaded machine.
  if (WaitForSingleObject(done, 60000) != WAIT_OBJECT_0) {
    ADD_FAILURE_AT(caller.file_name(), static_cast<int>(caller.line())) << "the viewer's thread did not answer";
    // Returning is no way out here: the posted function still refers to `work` and the event of
    // this call. The process ends instead, and stdout is flushed because TerminateProcess does not
    // do it.
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  CloseHandle(done);
}

// Returns at once, so it also suits work that opens a modal dialog which the test then has to
// answer. The flag is shared, so the caller may drop it. It turns true when the work has returned,
// and stays false if the message could not be posted.
std::shared_ptr<std::atomic<bool>> ViewerSession::startOnViewerThread(std::function<void()> work) const {
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto* posted = new std::function<void()>([work = std::move(work), done] {
    work();
    *done = true;
  });
  if (!PostMessageW(helperWindow_, kStartWork, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
  return done;
}

void ViewerSession::postCommand(int id) const { postMessage(WM_COMMAND, static_cast<WPARAM>(id), 0); }

void ViewerSession::postMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  PostMessageW(mainWindow_, message, wParam, lParam);
}

UINT ViewerSession::menuState(int id) const {
  UINT state = 0xFFFFFFFF;
  onViewerThread([&] {
    HMENU menu = GetMenu(mainWindow_);
    // Gives the viewer the message it would get when the user opens the menu, so that a handler
    // can bring the items up to date before the state is read. An id that is not in the menu
    // yields 0xFFFFFFFF.
    SendMessageW(mainWindow_, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    state = GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND);
  });
  return state;
}

std::vector<std::wstring> ViewerSession::menuBarTexts() const {
  std::vector<std::wstring> texts;
  onViewerThread([&] {
    HMENU menu = GetMenu(mainWindow_);
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
      wchar_t text[256] = L"";
      GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
      texts.push_back(text);
    }
  });
  return texts;
}

// Polls the top-level windows of the viewer's thread, so windows of other threads and programs do
// not count. `accept` runs on the calling thread, again and again until it accepts a window; null
// means the time ran out.
HWND ViewerSession::waitForWindow(const std::function<bool(HWND)>& accept, int timeoutMs) const {
  HWND found = nullptr;
  waitUntil(
      [&] {
        EnumSearch search{&accept, nullptr};
        EnumThreadWindows(viewerThread_, enumAccept, reinterpret_cast<LPARAM>(&search));
        found = search.found;
        return found != nullptr;
      },
      timeoutMs);
  return found;
}

HWND ViewerSession::waitForDialog(const std::wstring& caption, int timeoutMs) const {
  return waitForWindow([&](HWND w) { return isDialog(w) && IsWindowVisible(w) && windowText(w) == caption; },
                       timeoutMs);
}

HWND ViewerSession::waitForMessageBox(const std::wstring& text, int timeoutMs) const {
  return waitForWindow([&](HWND w) { return isMessageBox(w) && messageBoxText(w) == text; }, timeoutMs);
}

HWND ViewerSession::waitForAnyMessageBox(int timeoutMs) const {
  return waitForWindow([](HWND w) { return isMessageBox(w); }, timeoutMs);
}

// Posts the WM_COMMAND that a click would cause. A handler that opens a further modal box
// therefore does not hold up the test, but the effect has to be waited for.
void ViewerSession::pressButton(HWND dialog, int id) const {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The time limit applies to the appearing and to the closing separately, so the call can take
// twice as long.
bool ViewerSession::answerMessageBox(const std::wstring& text, int button, int timeoutMs) const {
  HWND box = waitForMessageBox(text, timeoutMs);
  if (!box) return false;
  pressButton(box, button);
  return waitForClosed(box, timeoutMs);
}

bool ViewerSession::fillOpenFileDialog(const std::wstring& fileName, int timeoutMs) const {
  // The file dialog is recognised by its control 0x47C, not by a caption, so the same function
  // serves opening and saving. The name is sent before OK is posted and is therefore in place when
  // the button is handled.
  HWND dialog = waitForWindow([](HWND w) { return isDialog(w) && IsWindowVisible(w) && GetDlgItem(w, 0x47C); },
                              timeoutMs);
  if (!dialog) return false;
  HWND field = GetDlgItem(dialog, 0x47C);
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(fileName.c_str()));
  pressButton(dialog, IDOK);
  return waitForClosed(dialog, timeoutMs);
}

bool ViewerSession::waitForViewerEnd(int timeoutMs) const {
  return WaitForSingleObject(viewerDone_, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
}

// A hidden window counts as closed, so the wait does not depend on when it is destroyed.
bool ViewerSession::waitForClosed(HWND window, int timeoutMs) const {
  return waitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
}

// The condition is tried before the clock is looked at, so it runs at least once even with a limit
// of 0. It has to be cheap and repeatable, as it is called about every 10 ms.
bool ViewerSession::waitUntil(const std::function<bool()>& condition, int timeoutMs) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    Sleep(10);
  }
}

// Hidden dialogs count too. Success takes the whole time given, since it means that nothing came.
bool ViewerSession::noDialogFor(int milliseconds) const {
  return waitForWindow([](HWND w) { return isDialog(w); }, milliseconds) == nullptr;
}

bool ViewerSession::bringToFront(HWND window) const {
  // The display's own focus events reach Wine later than our request and can take the front
  // away again (a window of the test before closing, say), so the window must stay in front
  // for a moment before keys are sent to it.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    // SetActiveWindow and SetFocus work only for windows of the calling thread, so the request has
    // to be made over there.
    onViewerThread([&] {
      SetForegroundWindow(window);
      SetActiveWindow(window);
      SetFocus(window);
    });
    if (!waitUntil([&] { return GetForegroundWindow() == window; }, 2000)) continue;
    // Here the timeout is the good result: 300 ms passed without the front being lost. Otherwise
    // the loop asks again, for up to ten seconds.
    if (!waitUntil([&] { return GetForegroundWindow() != window; }, 300)) return true;
  }
  return false;
}

void ViewerSession::pressKey(WORD virtualKey) const { pressKeys({virtualKey}); }

// Keys go down in the order given and up in reverse, so a modifier named first is held around the
// rest: Ctrl down, O down, O up, Ctrl up.
void ViewerSession::pressKeys(std::initializer_list<WORD> chord) const {
  for (WORD key : chord) sendKey(key, false);
  for (auto it = std::rbegin(chord); it != std::rend(chord); ++it) sendKey(*it, true);
  // Let the viewer's thread take the keys in before the next step looks at their effect.
  Sleep(100);
  onViewerThread([] {});
}

// Each unit of the string is sent as a character, not as a key, so the keyboard layout plays no
// part. A character beyond U+FFFF goes out as its two surrogates.
void ViewerSession::typeText(const std::wstring& text) const {
  for (wchar_t c : text) {
    INPUT input[2]{};
    for (int i = 0; i < 2; ++i) {
      input[i].type = INPUT_KEYBOARD;
      input[i].ki.wScan = c;
      input[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
    }
    SendInput(2, input, sizeof input[0]);
  }
  Sleep(100);
  onViewerThread([] {});
}

Pixels ViewerSession::clientPixels() const {
  Pixels pixels;
  onViewerThread([&] {
    // Paints what is still waiting to be redrawn, so the capture shows the present state and not
    // the one before the last change.
    UpdateWindow(mainWindow_);
    pixels = capture(mainWindow_, false);
  });
  return pixels;
}

bool ViewerSession::saveScreenshot(HWND window, const std::wstring& name) const {
  Pixels pixels;
  onViewerThread([&] {
    UpdateWindow(window);
    pixels = capture(window, true);
  });
  if (pixels.values.empty()) return false;
  // Goes to the artifact directory because the run directory is deleted when the test ends.
  std::wstring file = ArtifactDirectory() + L"\\" + name + L".png";
  bool written = WritePng(file, pixels);
  if (written) std::printf("screenshot: %ls\n", file.c_str());
  return written;
}

// For a window of another thread in this process the text is fetched with a message, so that
// thread must be pumping. Text beyond 1023 characters is cut.
std::wstring ViewerSession::windowText(HWND window) {
  wchar_t text[1024] = L"";
  GetWindowTextW(window, text, 1024);
  return text;
}

std::wstring ViewerSession::className(HWND window) {
  wchar_t name[256] = L"";
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring ViewerSession::messageBoxText(HWND box) {
  HWND text = GetDlgItem(box, 0xFFFF);
  return text ? windowText(text) : std::wstring();
}

void RunViewerTest(const ViewerOptions& options, const std::function<void(ViewerSession&)>& body) {
  ViewerSession session;
  session.directory_ = makeRunDirectory();
  ASSERT_FALSE(session.directory_.empty()) << "no temporary directory";
  session.settingsFile_ = session.path(L"z5win32.ini");
  // Without settings no file is made, and the viewer starts as it does when none exists.
  if (!options.settings.empty()) {
    std::ofstream(std::filesystem::path(session.settingsFile_), std::ios::binary) << options.settings;
  }
  SetSettingsFile(session.settingsFile_.c_str());
  session.helperWindow_ = makeHelperWindow();
  // Window searches look at this thread, so it must be the one that runs StartViewer and the
  // message loop. The fields above are set before the driver starts, as it reads them at once.
  session.viewerThread_ = GetCurrentThreadId();

  HANDLE bodyDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE viewerDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  session.viewerDone_ = viewerDone;

  std::thread driver([&] {
    session.mainWindow_ = session.waitForWindow(
        [](HWND w) { return ViewerSession::className(w) == kMainWindowClass; }, 2 * kWaitMs);
    if (!session.mainWindow_) {
      // When StartViewer has returned false, no window can come and this is not counted as a
      // failure, so a test can let the viewer refuse to start. The body is skipped in both cases.
      if (!session.startFailed_) ADD_FAILURE() << "the main window did not appear";
    } else {
      body(session);
    }
    // The body may have ended the viewer itself, so Exit is posted only while the window is there.
    // Without it the calling thread would stay in its message loop.
    if (session.windowAlive()) session.postCommand(CMD_EXIT);
    if (WaitForSingleObject(viewerDone, 60000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the viewer did not end; a dialog may still be open";
      std::fflush(stdout);
      TerminateProcess(GetCurrentProcess(), 3);
    }
    SetEvent(bodyDone);
  });

  std::wstring commandLine = options.commandLine;
  if (StartViewer(GetModuleHandleW(nullptr), nullptr, commandLine.c_str(), options.show)) {
    RunMessageLoop();
  } else {
    session.startFailed_ = true;
  }
  // Set after a failed start as well, since the driver waits for it before it signals bodyDone.
  // Pumping has to go on until then, and only after that is the join sure to return.
  SetEvent(viewerDone);
  pumpUntil(bodyDone);
  driver.join();

  // Lets the next run in this process register the class again.
  UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
  DestroyWindow(session.helperWindow_);
  CloseHandle(bodyDone);
  CloseHandle(viewerDone);
  SetSettingsFile(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(session.directory_), ignored);
}

namespace {
std::wstring windowsPath(std::wstring path) {
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}
}  // namespace

// `colour` is asked for each pixel with x and y from 0. The result is null when the block could
// not be created; otherwise it is a 24-bit picture that the caller has to free.
void* MakeTestPicture(int width, int height, const std::function<uint32_t(int, int)>& colour) {
  MemoryHandle picture = CreateDib(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24);
  std::vector<PixelWord> row(static_cast<size_t>(width));
  for (int y = 0; y < height && picture; ++y) {
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = colour(x, y);
    SetDibRow(picture, 0, static_cast<uint32_t>(y), row.data(), static_cast<uint32_t>(width));
  }
  return picture;
}

// Each channel wraps at 256 with factors of its own, so shifted rows or swapped channels show up
// in a comparison. For (10, 2) the sums 392, 192 and 1136 leave 0x88, 0xC0 and 0x70, that is
// 0x88C070.
uint32_t PatternColour(int x, int y) {
  return (static_cast<uint32_t>(x * 37 + y * 11) & 0xFF) << 16 | (static_cast<uint32_t>(x * 5 + y * 71) & 0xFF) << 8 |
         (static_cast<uint32_t>(x * 113 + y * 3) & 0xFF);
}

std::wstring ArtifactDirectory() {
  std::wstring dir = windowsPath(ZAG5_ARTIFACT_DIR);
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(dir), ignored);
  return dir;
}

std::wstring SourceFile(const std::wstring& relative) {
  return windowsPath(std::wstring(ZAG5_SOURCE_DIR_WINDOWS) + L"/" + relative);
}

// A missing file reads as empty, so it cannot be told from one of length 0.
std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WritePng(const std::wstring& path, const Pixels& pixels) {
  if (pixels.width <= 0 || pixels.height <= 0) return false;
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(pixels.height) * (1 + 3 * pixels.width));
  for (int y = 0; y < pixels.height; ++y) {
    // Each row starts with its filter type, 0 for unfiltered, so a picture of 2 by 1 pixels gives
    // 1 + 6 bytes.
    raw.push_back(0);
    for (int x = 0; x < pixels.width; ++x) {
      uint32_t p = pixels.at(x, y);
      raw.push_back(static_cast<uint8_t>(p >> 16));
      raw.push_back(static_cast<uint8_t>(p >> 8));
      raw.push_back(static_cast<uint8_t>(p));
    }
  }
  // A zlib stream of stored blocks: no compressor needed, and any PNG reader takes it.
  std::vector<uint8_t> zlib{0x78, 0x01};
  // Adler-32 over the uncompressed bytes, which the zlib stream carries at its end.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block has a 16-bit length and so holds at most 65535 bytes: 70000 bytes become a
  // block of 65535 with the flag 0 and one of 4465 with the flag 1 for the last.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    size_t length = std::min<size_t>(65535, raw.size() - at);
    bool last = at + length >= raw.size();
    zlib.push_back(last ? 1 : 0);
    // The length is stored low byte first and then once more inverted, unlike the numbers of PNG
    // and the checksum below, which go high byte first.
    zlib.push_back(static_cast<uint8_t>(length));
    zlib.push_back(static_cast<uint8_t>(length >> 8));
    zlib.push_back(static_cast<uint8_t>(~length));
    zlib.push_back(static_cast<uint8_t>(~length >> 8));
    zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + length);
    if (last) break;
  }
  putBigEndian(zlib, (b << 16) | a);

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putBigEndian(header, static_cast<uint32_t>(pixels.width));
  putBigEndian(header, static_cast<uint32_t>(pixels.height));
  // Eight bits per channel, colour type 2 for RGB, the standard compression and filter methods,
  // and no interlacing.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", zlib);
  putChunk(png, "IEND", {});
  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}
