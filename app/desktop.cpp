// The viewer and the desktop: the clipboard, files dropped on the window and the hand-off of
// the picture to the external viewer HV.
#include "app/desktop.h"

#include "app/clipboard_png.h"
#include "app/display.h"
#include "app/feedback.h"
#include "app/file_commands.h"
#include "app/text.h"
#include "app/viewer_state.h"
#include "image/bmp_reader.h"
#include "image/dib.h"
#include "image/dib_gdi.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

namespace {

// HV's commands and the controls of the dialog its command 70 opens.
constexpr WPARAM kHvShowClipboard = 11;
constexpr WPARAM kHvOpenStretchDialog = 70;
constexpr int kHvPercentEdit = 16;
constexpr int kHvOkButton = IDOK;
// How long HV may take to start, to answer one message and to open its dialog. A hung or
// vanished HV ends the hand-off instead of hanging the viewer.
constexpr DWORD kHvStartLimitMs = 5000;
constexpr UINT kHvAnswerLimitMs = 5000;
constexpr DWORD kHvDialogLimitMs = 10000;
constexpr DWORD kHvLookIntervalMs = 20;

// Puts the picture on the clipboard as CF_BITMAP and CF_DIB. True when the CF_DIB went on,
// which is what HV takes; every failure has shown its box.
bool CopyPictureToClipboard() {
  if (!PictureShown() || !g_viewer.picture) {
    ShowMessage(L"DIBデータがありません。");
    return false;
  }
  if (!OpenClipboard(g_viewer.mainWindow)) {
    ShowError(L"クリップボードが\nオープンできません。");
    return false;
  }
  if (!EmptyClipboard()) {
    ShowError(L"クリップボードが\nクリアできません。");
    CloseClipboard();
    return false;
  }
  bool copied = false;
  {
    BusyPeriod busy(L"CopyingMenu", true);
    HDC dc = GetDC(g_viewer.mainWindow);
    HBITMAP bitmap = CreateDibBitmap(g_viewer.picture, dc);
    // What the clipboard refuses is still ours to delete.
    if (bitmap && !SetClipboardData(CF_BITMAP, bitmap)) DeleteObject(bitmap);
    ReleaseDC(g_viewer.mainWindow, dc);

    HGLOBAL copy = DuplicateGlobalBlock(static_cast<HGLOBAL>(g_viewer.picture));
    if (copy && SetClipboardData(CF_DIB, copy)) {
      copied = true;
    } else {
      if (copy) GlobalFree(copy);
      ShowError(L"メモリが足りません。");
    }
  }
  CloseClipboard();
  return copied;
}

// The text from the first "." of the whole name, compared with ".Z5" in any ASCII case.
bool IsZag5Name(const std::wstring& name) {
  size_t dot = name.find(L'.');
  if (dot == std::wstring::npos || name.size() - dot != 3) return false;
  return (name[dot + 1] == L'Z' || name[dot + 1] == L'z') && name[dot + 2] == L'5';
}

// HV's command 70 makes its dialog the active window of HV's thread. That thread's active
// window is asked for by thread, which works whether or not HV is in the foreground.
HWND ActiveWindowOf(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(thread, &info)) return info.hwndActive;
  return GetForegroundWindow();
}

enum class WaitEnd { kActiveChanged, kHvGone, kTimedOut, kQuit };

// Serves the viewer's own messages while HV's main window is the active one (or none is yet),
// without spinning: between looks it sleeps until a message arrives or a short time passes.
WaitEnd WaitWhileHvIsActive(HWND hvWindow, DWORD hvThread, HWND* active) {
  DWORD start = GetTickCount();
  for (;;) {
    if (!IsWindow(hvWindow)) return WaitEnd::kHvGone;
    *active = ActiveWindowOf(hvThread);
    if (*active && *active != hvWindow) return WaitEnd::kActiveChanged;
    if (GetTickCount() - start >= kHvDialogLimitMs) return WaitEnd::kTimedOut;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // The viewer's own loop must still see it and end.
        PostQuitMessage(int(message.wParam));
        return WaitEnd::kQuit;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kHvLookIntervalMs, QS_ALLINPUT);
  }
}

bool SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG, kHvAnswerLimitMs,
                             &ignored) != 0;
}

std::wstring HvPercentText() {
  // aspectX * 100 does not fit 32 bits for every aspect the View dialog takes.
  int64_t percent = g_viewer.aspectY > 0 ? int64_t(g_viewer.aspectX) * 100 / g_viewer.aspectY : 100;
  return std::to_wstring(percent);
}

// The subtitle up to its first blank (no trail byte of code page 932 is a blank), with ".Z5".
std::wstring HvTitle(const LoadInfo& info) {
  size_t length = strnlen(info.subtitle, sizeof info.subtitle);
  const void* blank = std::memchr(info.subtitle, ' ', length);
  if (blank) length = size_t(static_cast<const char*>(blank) - info.subtitle);
  return Cp932ToWide(info.subtitle, length) + L".Z5";
}

// The "hvpath" setting as a command line. The profile reader drops the quotes around a
// value, so a program path with blanks may come unquoted; started so, the system would first
// try the path cut at its first blank ("C:\Program.exe"). A setting that names an existing
// file as a whole is quoted, so only that program can start.
std::wstring HvCommandLine() {
  std::wstring setting = g_viewer.hvPath;
  if (setting.find(L' ') == std::wstring::npos || setting.front() == L'"') return setting;
  DWORD attributes = GetFileAttributesW(setting.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return setting;
  return L"\"" + setting + L"\"";
}

// Steps 3 to 10 of the hand-off: start HV, have it take the clipboard, open its stretch dialog,
// fill in the percentage and press OK, then name the picture.
void DriveHv() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = HvCommandLine();
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process)) {
    // A freshly started HV has no window until it first waits for input.
    WaitForInputIdle(process.hProcess, kHvStartLimitMs);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }

  HWND hvWindow = FindWindowW(nullptr, L"HV");
  if (!hvWindow) return;
  DWORD hvProcess = 0;
  DWORD hvThread = GetWindowThreadProcessId(hvWindow, &hvProcess);
  if (!SendToWindow(hvWindow, WM_COMMAND, kHvShowClipboard, 0)) return;
  PostMessageW(hvWindow, WM_COMMAND, kHvOpenStretchDialog, 0);

  HWND dialog = nullptr;
  if (WaitWhileHvIsActive(hvWindow, hvThread, &dialog) != WaitEnd::kActiveChanged) return;
  // Only HV's own dialog gets the text and the OK; any other window is left alone.
  DWORD dialogProcess = 0;
  GetWindowThreadProcessId(dialog, &dialogProcess);
  HWND percentEdit = GetDlgItem(dialog, kHvPercentEdit);
  if (dialogProcess != hvProcess || !percentEdit) return;
  std::wstring percent = HvPercentText();
  if (!SendToWindow(percentEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(percent.c_str()))) return;
  if (!SendToWindow(dialog, WM_COMMAND, kHvOkButton, reinterpret_cast<LPARAM>(GetDlgItem(dialog, kHvOkButton))))
    return;

  if (g_viewer.fromZag5File && g_viewer.loadInfo && IsWindow(hvWindow)) {
    std::wstring title = HvTitle(*g_viewer.loadInfo);
    SendToWindow(hvWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
  }
}

}  // namespace

HGLOBAL DuplicateGlobalBlock(HGLOBAL block) {
  if (!block) return nullptr;
  SIZE_T size = GlobalSize(block);
  if (size == 0) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!copy) return nullptr;
  const void* from = GlobalLock(block);
  void* to = GlobalLock(copy);
  if (from && to) std::memcpy(to, from, size);
  if (to) GlobalUnlock(copy);
  if (from) GlobalUnlock(block);
  if (!from || !to) {
    GlobalFree(copy);
    return nullptr;
  }
  return copy;
}

void CopyPicture() { CopyPictureToClipboard(); }

void PastePicture() {
  if (!OpenClipboard(g_viewer.mainWindow)) {
    ShowError(L"クリップボードが使えないよ～ん。");
    return;
  }
  // Programs of the X11 desktop offer a copied picture as PNG only, which Wine passes on as
  // the registered format "PNG": taken when there is no CF_DIB.
  HANDLE block = GetClipboardData(CF_DIB);
  UINT pngFormat = block ? 0 : RegisterClipboardFormatW(L"PNG");
  if (pngFormat) block = GetClipboardData(pngFormat);
  if (!block) {
    ShowError(L"DIBデータがないよ～ん。");
    CloseClipboard();
    return;
  }
  {
    BusyPeriod busy(L"PastingMenu", true);
    // The clipboard's block stays the clipboard's. What is read from it is checked against the
    // block's size and brought to the plain form every picture has here.
    PackedDibResult result = PackedDibResult::kMalformed;
    MemoryHandle picture = nullptr;
    if (const void* bytes = GlobalLock(block)) {
      picture = pngFormat ? ReadClipboardPng(bytes, GlobalSize(block), &result)
                          : ReadPackedDib(bytes, GlobalSize(block), &result);
      GlobalUnlock(block);
    }
    if (!picture) {
      ShowError(result == PackedDibResult::kNoMemory ? L"メモリが足りないよ～ん。" : L"DIBデータがないよ～ん。");
    } else {
      DibInfo info;
      GetDibInfo(picture, &info);
      // A picture that could not be installed is still ours; the viewer has shown why.
      if (!InstallPicture(picture, PictureSource::kClipboard, nullptr, info.width, info.height, false))
        FreeGlobalBlock(picture);
    }
  }
  CloseClipboard();
}

void SendToHv() {
  // A failed copy has shown its box; HV is not driven with whatever the clipboard held before.
  if (!CopyPictureToClipboard()) return;
  // HV is served messages meanwhile, so the cursor stays the window's.
  BusyPeriod busy(L"CopyingToHvMenu", false);
  g_viewer.handingToHv = 1;
  DriveHv();
  g_viewer.handingToHv = 0;
}

void InitDragDrop() {
  HMODULE shell = LoadLibraryW(L"Shell32.dll");
  if (!shell) return;
  // Through void(*)() so that the cast to each entry point's own type is not a warning.
  auto lookUp = [shell](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(shell, name)); };
  auto accept = reinterpret_cast<DragAcceptFilesFunction>(lookUp("DragAcceptFiles"));
  auto query = reinterpret_cast<DragQueryFileFunction>(lookUp("DragQueryFileW"));
  auto finish = reinterpret_cast<DragFinishFunction>(lookUp("DragFinish"));
  if (!accept || !query || !finish) {
    FreeLibrary(shell);
    return;
  }
  g_viewer.shellLibrary = shell;
  g_viewer.dragAcceptFiles = accept;
  g_viewer.dragQueryFile = query;
  g_viewer.dragFinish = finish;
  accept(g_viewer.mainWindow, TRUE);
}

void OnDropFiles(HWND window, HDROP drop) {
  if (!g_viewer.shellLibrary) return;
  // A load started from the hand-off's wait would change the picture HV is being told about;
  // one started while a modal dialog or box of ours disables the window would run inside its
  // loop, under the dialog that is still working on the old picture.
  if (g_viewer.loading || g_viewer.saving || g_viewer.handingToHv || !IsWindowEnabled(window)) {
    g_viewer.dragFinish(drop);
    return;
  }
  ShowWindow(window, SW_RESTORE);
  UINT count = g_viewer.dragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
  std::wstring chosen;
  for (UINT i = 0; i < count && chosen.empty(); ++i) {
    // Names of any length and script: the length is asked for first.
    UINT length = g_viewer.dragQueryFile(drop, i, nullptr, 0);
    std::wstring name(size_t(length) + 1, L'\0');
    name.resize(g_viewer.dragQueryFile(drop, i, name.data(), length + 1));
    if (IsZag5Name(name)) chosen = name;
  }
  g_viewer.dragFinish(drop);
  if (chosen.empty()) return;
  g_viewer.dragAcceptFiles(window, FALSE);
  LoadZag5File(chosen);
  if (IsWindow(window)) g_viewer.dragAcceptFiles(window, TRUE);
}

void FreeDragDrop() {
  if (!g_viewer.shellLibrary) return;
  FreeLibrary(g_viewer.shellLibrary);
  g_viewer.shellLibrary = nullptr;
  g_viewer.dragAcceptFiles = nullptr;
  g_viewer.dragQueryFile = nullptr;
  g_viewer.dragFinish = nullptr;
}
