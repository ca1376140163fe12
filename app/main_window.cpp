/*
 * Runs the viewer from class registration to the quit message. RunViewer calls StartViewer and
 * then RunMessageLoop, whose messages reach MainWindowProc and go on to small handlers or to
 * commands in other modules. The handlers share their state through g_viewer, so StartViewer
 * resets it before creating the window. Creation runs onCreate before CreateWindowExW returns,
 * which means the settings are read before StartViewer sets the view defaults. onDestroy writes
 * the settings, releases the picture and posts the quit message that ends the loop.
 */
#include "app/main_window.h"

#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/desktop.h"
#include "app/display.h"
#include "app/feedback.h"
#include "app/file_commands.h"
#include "app/header_dialogs.h"
#include "app/progress.h"
#include "app/settings.h"
#include "app/view_dialog.h"
#include "app/viewer_state.h"

#include <string>

const wchar_t kMainWindowClass[] = L"Z5Win";
const wchar_t kMainWindowTitle[] = L"ZAG5 Load & Save Utility";

namespace {
bool registerWindowClass(HINSTANCE instance) {
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, L"Z5Icon");
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // StartViewer creates the window with a null menu handle, so the window takes its menu bar from
  // this class entry.
  windowClass.lpszMenuName = L"MainMenu";
  windowClass.lpszClassName = kMainWindowClass;
  return RegisterClassW(&windowClass) != 0;
}

// Both palette messages realize the display palette in the window's device context; the
// result says whether any system palette entries changed.
UINT realizeDisplayPalette(HWND window) {
  HDC dc = GetDC(window);
  HPALETTE old = SelectPalette(dc, g_viewer.displayPalette, FALSE);
  UINT changed = RealizePalette(dc);
  SelectPalette(dc, old, FALSE);
  ReleaseDC(window, dc);
  // GDI_ERROR is a large unsigned value; left as it is, onQueryNewPalette would take it for
  // changed entries and repaint.
  return changed == GDI_ERROR ? 0 : changed;
}

void togglePalette() {
  g_viewer.usePalette = g_viewer.usePalette ? 0 : 1;
  HMENU menu = GetMenu(g_viewer.mainWindow);
  if (menu) {
    CheckMenuItem(menu, CMD_PALETTE, MF_BYCOMMAND | (g_viewer.usePalette ? MF_CHECKED : MF_UNCHECKED));
  }
}

void togglePause() {
  // Windows gives the same number to every program that registers this string, so sender and
  // receiver need no shared constant. Zero means registration failed.
  UINT pauseMessage = RegisterWindowMessageW(L"ZAG5PAUSE");
  if (pauseMessage) PostMessageW(g_viewer.mainWindow, pauseMessage, 0, 0);
}

void showCommandToken() {
  if (g_viewer.commandToken[0] == '\0') return;
  wchar_t text[128];
  int length = MultiByteToWideChar(CP_UTF8, 0, g_viewer.commandToken, -1, text, 128);
  // The count includes the terminator, so 0 means the conversion failed or the text did not fit;
  // no box is shown then.
  if (length == 0) return;
  ShowBox(text, L"WIN32 Test Program", MB_OK | MB_TASKMODAL);
}

LRESULT onCreate(HWND window) {
  // Set here, since the library's messages and the settings need it before CreateWindow returns.
  g_viewer.mainWindow = window;
  if (LibraryVersion() != kLibraryVersion) {
    ShowError(L"\"ZAG5.DLL\" のバージョンが違います。", window);
    // Makes CreateWindowExW destroy the window and return null, so StartViewer fails. The settings
    // are still unread here, and onDestroy therefore writes none.
    return -1;
  }
  InitDragDrop();
  ReadSettings();
  g_viewer.settingsRead = 1;
  return 0;
}

void onDestroy() {
  // A window whose creation failed still gets this message on Windows; it read no settings,
  // so it must not write its defaults over the user's.
  if (g_viewer.settingsRead) WriteSettings();
  g_viewer.settingsRead = 0;
  FreeDragDrop();
  ReleasePicture();
  PostQuitMessage(0);
}

void onPaint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  PaintPicture(dc);
  EndPaint(window, &paint);
}

void onQueryNewPalette(HWND window) {
  if (!g_viewer.displayPalette) return;
  if (realizeDisplayPalette(window) > 0) InvalidateRect(window, nullptr, FALSE);
}

void onPaletteChanged(HWND window, HWND changedBy) {
  // Realizing our own palette sends this message back to us; answering it by realizing again could
  // go round without end.
  if (changedBy == window || !g_viewer.displayPalette) return;
  HDC dc = GetDC(window);
  HPALETTE old = SelectPalette(dc, g_viewer.displayPalette, FALSE);
  UINT changed = RealizePalette(dc);
  // UpdateColors works with the palette realized in this device context, so it must run before the
  // old one is selected back.
  if (changed != GDI_ERROR && changed > 0) UpdateColors(dc);
  SelectPalette(dc, old, FALSE);
  ReleaseDC(window, dc);
}

void onCommand(HWND window, WPARAM command) {
  // While a modal dialog or box of ours is open the window is disabled and its menu cannot be
  // used; a command that another program posts then must not start a run inside that loop.
  if (!IsWindowEnabled(window) && command != CMD_BUSY_LOADING && command != CMD_BUSY_SAVING) return;
  switch (command) {
    case CMD_OPEN: OpenZag5Command(); break;
    case CMD_SAVE_AS: SaveAsCommand(); break;
    case CMD_OPEN_BMP: OpenBmpCommand(); break;
    case CMD_EXIT:
      // DestroyWindow sends no WM_CLOSE, so this way out does not pass through ConfirmQuit.
      // onDestroy runs inside the call, with both flags already cleared.
      g_viewer.loading = 0;
      g_viewer.saving = 0;
      DestroyWindow(window);
      break;
    case CMD_COPY: CopyPicture(); break;
    case CMD_PASTE: PastePicture(); break;
    case CMD_COPY_TO_HV: SendToHv(); break;
    case CMD_VIEW: ShowViewDialog(window); break;
    case CMD_PALETTE: togglePalette(); break;
    case CMD_BUSY_LOADING:
    case CMD_BUSY_SAVING: togglePause(); break;
    case CMD_HEADER: ShowHeaderDialog(window); break;
    case CMD_ABOUT: ShowAbout(window); break;
    default: break;
  }
}
}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return onCreate(window);
    case WM_DESTROY: onDestroy(); return 0;
    case WM_PAINT: onPaint(window); return 0;
    case WM_SIZE:
      if (wParam == SIZE_RESTORED) FinishPendingFit();
      return 0;
    case WM_CLOSE:
      if (ConfirmQuit()) return DefWindowProcW(window, message, wParam, lParam);
      return 0;
    case WM_COMMAND: onCommand(window, wParam); return 0;
    case WM_INITMENU: UpdateMenuState(reinterpret_cast<HMENU>(wParam)); return 0;
    case WM_DROPFILES: OnDropFiles(window, reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_QUERYNEWPALETTE: onQueryNewPalette(window); return 0;
    case WM_PALETTECHANGED: onPaletteChanged(window, reinterpret_cast<HWND>(wParam)); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

void UpdateMenuState(HMENU menu) {
  // A busy menu holds none of these items; the calls then change nothing.
  UINT shown = PictureShown() ? MF_ENABLED : MF_GRAYED;
  EnableMenuItem(menu, CMD_SAVE_AS, MF_BYCOMMAND | shown);
  EnableMenuItem(menu, CMD_COPY, MF_BYCOMMAND | shown);
  EnableMenuItem(menu, CMD_COPY_TO_HV, MF_BYCOMMAND | shown);
  EnableMenuItem(menu, CMD_HEADER, MF_BYCOMMAND | (g_viewer.fromZag5File ? MF_ENABLED : MF_GRAYED));
  CheckMenuItem(menu, CMD_PALETTE, MF_BYCOMMAND | (g_viewer.usePalette ? MF_CHECKED : MF_UNCHECKED));
}

bool ConfirmQuit() {
  // A load serves messages while it runs, so a close request can arrive with LoadZag5File still on
  // the stack. Refusing it keeps the window and g_viewer in place until the run has ended.
  if (g_viewer.loading || g_viewer.saving) {
    MessageBeep(MB_OK);
    return false;
  }
  return AskYesNo(L"終了してもよろしいですか？", false);
}

bool StartViewer(HINSTANCE instance, HINSTANCE prevInstance, const wchar_t* commandLine, int show) {
  // Must come before the window is created, because onCreate stores the window and the settings
  // flag in this state.
  g_viewer = ViewerState{};
  g_viewer.instance = instance;
  if (!prevInstance && !registerWindowClass(instance)) return false;

  HWND window = CreateWindowExW(0, kMainWindowClass, kMainWindowTitle, WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                nullptr, nullptr, instance, nullptr);
  if (!window) {
    // The creation message had stored the window that was then destroyed.
    g_viewer.mainWindow = nullptr;
    return false;
  }
  g_viewer.mainWindow = window;
  ShowWindow(window, show);
  UpdateWindow(window);

  // ReadSettings has already run inside CreateWindowExW, so each field assigned here holds this
  // value whatever was there before.
  g_viewer.picture = nullptr;
  g_viewer.pictureBitmap = nullptr;
  g_viewer.displayPalette = nullptr;
  g_viewer.zoomPercent = 100;
  g_viewer.aspectX = 1;
  g_viewer.aspectY = 1;
  g_viewer.adjustMode = 0;
  g_viewer.eliminationMode = 1;
  g_viewer.loading = 0;
  g_viewer.saving = 0;
  g_viewer.fromZag5File = 0;
  g_viewer.fromOtherSource = 0;
  g_viewer.loadInfo = nullptr;
  InstallProgressCallbacks();
  ComputeScale();

  std::u16string token = FirstCommandToken(reinterpret_cast<const char16_t*>(commandLine));
  StoreCommandToken(token, g_viewer.commandToken, sizeof g_viewer.commandToken);
  // Comes last because the box serves messages while it is open, and handlers may then run against
  // the finished state.
  showCommandToken();
  return true;
}

int RunMessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // A true result means the dialog manager has already processed the message; translating and
    // dispatching it again would handle it twice.
    if (g_viewer.headerDialog && IsDialogMessageW(g_viewer.headerDialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

int RunViewer(HINSTANCE instance, HINSTANCE prevInstance, const wchar_t* commandLine, int show) {
  if (!StartViewer(instance, prevInstance, commandLine, show)) return 0;
  RunMessageLoop();
  return 1;
}
