// Starts the viewer of an unpacked package as a user would, with a file name on its command
// line, and checks that it comes up: its main window, and the box that shows the name. Then
// ends it with Exit. The settings file it writes into the Windows directory is put back.
//
//   package_probe.exe FOLDER
//
// Exit status 0 when the viewer came up and ended; otherwise 1, with the reason on stderr.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kExitCommand = 106;

struct Found {
  DWORD process;
  const wchar_t* className;
  const wchar_t* title;
  HWND window;
};

BOOL CALLBACK FindInProcess(HWND window, LPARAM lParam) {
  auto* found = reinterpret_cast<Found*>(lParam);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t className[64] = L"", title[128] = L"";
  GetClassNameW(window, className, 64);
  GetWindowTextW(window, title, 128);
  if (process == found->process && std::wstring(className) == found->className &&
      std::wstring(title) == found->title) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

HWND WaitForWindow(DWORD process, const wchar_t* className, const wchar_t* title) {
  for (int i = 0; i < 200; ++i) {
    Found found{process, className, title, nullptr};
    EnumWindows(FindInProcess, reinterpret_cast<LPARAM>(&found));
    if (found.window) return found.window;
    Sleep(50);
  }
  return nullptr;
}

int Fail(const char* why) {
  std::fprintf(stderr, "package_probe: %s\n", why);
  return 1;
}

// The Windows directory's settings file as it was, so the probe leaves the prefix unchanged.
struct SavedSettings {
  std::wstring path;
  std::vector<char> bytes;
  bool existed = false;

  SavedSettings() {
    wchar_t dir[MAX_PATH];
    GetWindowsDirectoryW(dir, MAX_PATH);
    path = std::wstring(dir) + L"\\z5win32.ini";
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
      existed = true;
      char buffer[4096];
      size_t got;
      while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
      fclose(file);
    }
  }
  ~SavedSettings() {
    if (!existed) {
      DeleteFileW(path.c_str());
      return;
    }
    if (FILE* file = _wfopen(path.c_str(), L"wb")) {
      fwrite(bytes.data(), 1, bytes.size(), file);
      fclose(file);
    }
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return Fail("usage: package_probe.exe FOLDER");
  std::wstring folder = argv[1];
  SavedSettings settings;
  std::wstring commandLine = L"\"" + folder + L"\\z5win32.exe\" -x picture.Z5";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION viewer{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &viewer))
    return Fail("the viewer did not start");
  CloseHandle(viewer.hThread);
  int status = 0;
  HWND box = WaitForWindow(viewer.dwProcessId, L"#32770", L"WIN32 Test Program");
  HWND mainWindow = WaitForWindow(viewer.dwProcessId, L"Z5Win", L"ZAG5 Load & Save Utility");
  if (!box) status = Fail("no command-line box");
  wchar_t token[64] = L"";
  if (box) GetWindowTextW(GetDlgItem(box, 0xFFFF), token, 64);
  if (box && std::wstring(token) != L"picture.Z5") status = Fail("the box does not show the file name");
  if (!mainWindow) status = Fail("no main window");
  if (box) SendMessageW(box, WM_COMMAND, IDOK, 0);
  if (mainWindow) PostMessageW(mainWindow, WM_COMMAND, kExitCommand, 0);
  if (WaitForSingleObject(viewer.hProcess, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(viewer.hProcess, 2);
    status = Fail("the viewer did not end after Exit");
  } else {
    DWORD code = 0;
    GetExitCodeProcess(viewer.hProcess, &code);
    if (code != 1) status = Fail("the viewer's exit code is not 1");
  }
  CloseHandle(viewer.hProcess);
  if (status == 0) std::printf("package_probe: the viewer came up and ended\n");
  return status;
}
