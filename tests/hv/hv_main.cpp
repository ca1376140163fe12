// A stand-in for the external viewer HV, so the viewer's hand-off can be tested end to end.
// Its main window is titled "HV"; command 11 shows the clipboard's picture; command 70 opens
// the stretch dialog (edit control 16, a percentage, and OK). What it shows and what it is told
// goes into a report file that the tests read back:
//
//   hv.exe [--report FILE] [--dialog-delay MS]
//
// --dialog-delay makes command 70 open its dialog only after MS milliseconds, as a slow HV
// would, so that a test can act while the viewer waits for it. The environment variables
// ZAG5_HV_REPORT and ZAG5_HV_DIALOG_DELAY give the same when the options are not there, so a
// test can keep the viewer's command line for HV short. ZAG5_HV_NOTICE=1 makes command 70
// open a plain message box ("notice") instead of the dialog: a window without control 16.
// Report lines, one per event, UTF-8: "started PROGRAM-PATH", "shown WIDTH HEIGHT" (the picture is also
// written beside the report as FILE.bmp), "no picture", "dialog", "notice", "notice closed", "stretch PERCENT",
// "stretch refused TEXT", "cancel", "title TEXT".
#include "image/bmp_reader.h"
#include "image/dib.h"
#include "image/dib_layout.h"
#include "platform/memory.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kShowClipboardCommand = 11;
constexpr int kStretchCommand = 70;
constexpr int kPercentEdit = 16;

struct HvState {
  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  std::wstring reportPath;
  MemoryHandle picture = nullptr;   // plain packed picture, or null
  int stretchPercent = 100;
  UINT dialogDelayMs = 0;
  bool noticeInstead = false;
};

constexpr UINT_PTR kDialogTimer = 1;

HvState hv;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), bytes, nullptr, nullptr);
  return out;
}

// Appended and closed at once, so a test sees each line as soon as it happened.
void Report(const std::string& line) {
  if (hv.reportPath.empty()) return;
  FILE* file = _wfopen(hv.reportPath.c_str(), L"ab");
  if (!file) return;
  std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
}

void WritePictureBeside() {
  if (hv.reportPath.empty() || !hv.picture) return;
  const uint8_t* dib = static_cast<const uint8_t*>(BlockLock(hv.picture));
  size_t size = BlockSize(hv.picture);
  uint8_t fileHeader[14] = {'B', 'M'};
  DibInfo info;
  GetDibInfo(hv.picture, &info);
  WriteLe32(fileHeader + 2, uint32_t(14 + size));
  WriteLe32(fileHeader + 10, 14 + info.bitsOffset);
  FILE* file = _wfopen((hv.reportPath + L".bmp").c_str(), L"wb");
  if (file) {
    std::fwrite(fileHeader, 1, sizeof fileHeader, file);
    std::fwrite(dib, 1, size, file);
    std::fclose(file);
  }
  BlockUnlock(hv.picture);
}

void ShowClipboardPicture(HWND window) {
  MemoryHandle picture = nullptr;
  if (OpenClipboard(window)) {
    HANDLE block = GetClipboardData(CF_DIB);
    const void* bytes = block ? GlobalLock(block) : nullptr;
    if (bytes) {
      picture = ReadPackedDib(bytes, GlobalSize(block), nullptr);
      GlobalUnlock(block);
    }
    CloseClipboard();
  }
  if (!picture) {
    Report("no picture");
    return;
  }
  FreeGlobalBlock(hv.picture);
  hv.picture = picture;
  hv.stretchPercent = 100;
  DibInfo info;
  GetDibInfo(picture, &info);
  WritePictureBeside();
  Report("shown " + std::to_string(info.width) + " " + std::to_string(info.height));
  InvalidateRect(window, nullptr, TRUE);
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (hv.picture) {
    DibInfo info;
    GetDibInfo(hv.picture, &info);
    const uint8_t* dib = static_cast<const uint8_t*>(BlockLock(hv.picture));
    int shownWidth = int(int64_t(info.width) * hv.stretchPercent / 100);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, shownWidth, info.height, 0, 0, info.width, info.height, dib + info.bitsOffset,
                  reinterpret_cast<const BITMAPINFO*>(dib), DIB_RGB_COLORS, SRCCOPY);
    BlockUnlock(hv.picture);
  }
  EndPaint(window, &paint);
}

// The stretch dialog, built in memory: a caption, a label, edit 16, OK and Cancel.
struct DialogTemplate {
  std::vector<WORD> words;
  void align() {
    if (words.size() % 2) words.push_back(0);
  }
  void dword(DWORD v) {
    words.push_back(LOWORD(v));
    words.push_back(HIWORD(v));
  }
  void text(const wchar_t* s) {
    for (; *s; ++s) words.push_back(WORD(*s));
    words.push_back(0);
  }
  void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const wchar_t* title) {
    align();
    dword(style | WS_CHILD | WS_VISIBLE);
    dword(0);
    for (short v : {x, y, cx, cy}) words.push_back(WORD(v));
    words.push_back(id);
    words.push_back(0xFFFF);
    words.push_back(atom);
    text(title);
    words.push_back(0);
  }
};

DialogTemplate StretchDialogTemplate() {
  constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82;
  DialogTemplate t;
  t.dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  t.dword(0);
  t.words.push_back(4);   // items
  for (short v : {40, 40, 160, 56}) t.words.push_back(WORD(v));
  t.words.push_back(0);   // no menu
  t.words.push_back(0);   // the standard dialog class
  t.text(L"HV Stretch");
  t.words.push_back(9);
  t.text(L"MS Shell Dlg");
  t.item(SS_LEFT, 8, 10, 84, 8, 0xFFFF, kStatic, L"Horizontal stretch (%)");
  t.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 96, 8, 40, 12, kPercentEdit, kEdit, L"100");
  t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 28, 32, 50, 14, IDOK, kButton, L"OK");
  t.item(BS_PUSHBUTTON | WS_TABSTOP, 86, 32, 50, 14, IDCANCEL, kButton, L"Cancel");
  return t;
}

INT_PTR CALLBACK StretchDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      Report("dialog");
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        wchar_t text[32] = L"";
        GetDlgItemTextW(dialog, kPercentEdit, text, 32);
        wchar_t* end = nullptr;
        long percent = std::wcstol(text, &end, 10);
        if (end == text || *end != L'\0' || percent <= 0 || percent > 10000) {
          Report("stretch refused " + Utf8(text));
          return TRUE;
        }
        hv.stretchPercent = int(percent);
        Report("stretch " + std::to_string(percent));
        InvalidateRect(hv.window, nullptr, TRUE);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        Report("cancel");
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void OpenStretchDialog(HWND window) {
  if (hv.noticeInstead) {
    Report("notice");
    MessageBoxW(window, L"No stretch today.", L"HV Notice", MB_OK);
    Report("notice closed");
    return;
  }
  DialogTemplate t = StretchDialogTemplate();
  DialogBoxIndirectParamW(hv.instance, reinterpret_cast<LPCDLGTEMPLATEW>(t.words.data()), window,
                          StretchDialogProc, 0);
}

LRESULT CALLBACK HvWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (wParam == kShowClipboardCommand) {
        ShowClipboardPicture(window);
        return 0;
      }
      if (wParam == kStretchCommand) {
        if (hv.dialogDelayMs)
          SetTimer(window, kDialogTimer, hv.dialogDelayMs, nullptr);
        else
          OpenStretchDialog(window);
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == kDialogTimer) {
        KillTimer(window, kDialogTimer);
        OpenStretchDialog(window);
        return 0;
      }
      break;
    case WM_SETTEXT:
      if (window == hv.window && lParam) Report("title " + Utf8(reinterpret_cast<const wchar_t*>(lParam)));
      break;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void ReadArguments() {
  wchar_t value[MAX_PATH];
  auto read = [&value](const wchar_t* name) {
    DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH;
  };
  if (read(L"ZAG5_HV_REPORT")) hv.reportPath = value;
  if (read(L"ZAG5_HV_DIALOG_DELAY")) hv.dialogDelayMs = UINT(std::wcstoul(value, nullptr, 10));
  if (read(L"ZAG5_HV_NOTICE")) hv.noticeInstead = std::wcscmp(value, L"1") == 0;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return;
  for (int i = 1; i + 1 < count; ++i)
    if (std::wcscmp(arguments[i], L"--report") == 0)
      hv.reportPath = arguments[i + 1];
    else if (std::wcscmp(arguments[i], L"--dialog-delay") == 0)
      hv.dialogDelayMs = UINT(std::wcstoul(arguments[i + 1], nullptr, 10));
  LocalFree(arguments);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  hv.instance = instance;
  ReadArguments();
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = HvWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  windowClass.lpszClassName = L"HvStandIn";
  if (!RegisterClassW(&windowClass)) return 1;
  // The title is set after creation, so that only titles set by others are reported.
  hv.window = CreateWindowExW(0, L"HvStandIn", L"", WS_OVERLAPPEDWINDOW, 700, 80, 420, 320, nullptr, nullptr,
                              instance, nullptr);
  if (!hv.window) return 1;
  DefWindowProcW(hv.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"HV"));
  ShowWindow(hv.window, show);
  UpdateWindow(hv.window);
  wchar_t program[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  Report("started " + Utf8(program));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  FreeGlobalBlock(hv.picture);
  return 0;
}
