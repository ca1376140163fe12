#include "app/feedback.h"

#include "app/viewer_state.h"

namespace {
// A picture is fitted while a busy menu is shown; over a narrow window the bars of the menus
// wrap into different numbers of lines, so the window grows or shrinks by the difference and
// the picture is never cut.
void keepClientHeight(HWND window, int height) {
  if (!PictureShown() || IsIconic(window) || IsZoomed(window)) return;
  RECT outer{};
  GetWindowRect(window, &outer);
  SetClientHeight(window, outer.right - outer.left, height);
}

HCURSOR cursor(bool wait) { return LoadCursorW(nullptr, wait ? IDC_WAIT : IDC_ARROW); }
}

void SwitchMenu(const wchar_t* menuName) {
  HWND window = g_viewer.mainWindow;
  HMENU menu = LoadMenuW(g_viewer.instance, menuName);
  if (!menu) return;
  HMENU old = GetMenu(window);
  RECT before{};
  GetClientRect(window, &before);
  if (!SetMenu(window, menu)) {
    DestroyMenu(menu);
    return;
  }
  // Each switch loads a fresh copy, so the replaced one is no longer needed.
  if (old) DestroyMenu(old);
  DrawMenuBar(window);
  keepClientHeight(window, before.bottom - before.top);
}

void SetClientHeight(HWND window, int outerWidth, int clientHeight) {
  RECT screen{};
  GetWindowRect(window, &screen);
  if (screen.right - screen.left != outerWidth)
    MoveWindow(window, screen.left, screen.top, outerWidth, screen.bottom - screen.top, TRUE);
  // The menu bar may wrap to any number of lines at this width, and a client area it covers
  // measures 0, not less: grow until some client area shows, then the frame is known exactly.
  // The width stays, so the lines do not change meanwhile.
  int previous = -1;
  for (int attempt = 0; attempt < 16; ++attempt) {
    RECT client{};
    GetClientRect(window, &client);
    int shown = client.bottom - client.top;
    if (shown == clientHeight) return;
    RECT outer{};
    GetWindowRect(window, &outer);
    int current = outer.bottom - outer.top;
    // The system keeps a window within its limits of size: the last move changed nothing.
    if (current == previous) return;
    previous = current;
    int wanted = shown > 0 ? current - shown + clientHeight : current + 2 * GetSystemMetrics(SM_CYMENU);
    MoveWindow(window, outer.left, outer.top, outer.right - outer.left, wanted, TRUE);
  }
}

BusyPeriod::BusyPeriod(const wchar_t* menuName, bool waitCursor) { next(menuName, waitCursor); }

void BusyPeriod::next(const wchar_t* menuName, bool waitCursor) {
  SwitchMenu(menuName);
  setCursor(waitCursor);
}

BusyPeriod::~BusyPeriod() {
  setCursor(false);
  // A close served during the period may have destroyed the window.
  if (IsWindow(g_viewer.mainWindow)) SwitchMenu(L"MainMenu");
}

// The arrow comes back only where the wait cursor was set; a period that serves messages
// leaves the cursor to the window.
void BusyPeriod::setCursor(bool waitCursor) {
  if (waitCursor == waiting_) return;
  SetCursor(cursor(waitCursor));
  waiting_ = waitCursor;
}

void ShowBox(const wchar_t* text, const wchar_t* caption, UINT style, HWND owner) {
  MessageBoxW(owner ? owner : g_viewer.mainWindow, text, caption, style);
}

void ShowMessage(const wchar_t* text, HWND owner) { ShowBox(text, L"Message", MB_OK, owner); }

void ShowWarning(const wchar_t* text, HWND owner) { ShowBox(text, L"Message", MB_OK | MB_ICONEXCLAMATION, owner); }

void ShowError(const wchar_t* text, HWND owner) { ShowBox(text, L"Error !", MB_OK | MB_ICONEXCLAMATION, owner); }

bool AskYesNo(const wchar_t* text, bool noByDefault) {
  UINT style = MB_YESNO | MB_ICONQUESTION | (noByDefault ? MB_DEFBUTTON2 : 0);
  return MessageBoxW(g_viewer.mainWindow, text, L"Message", style) == IDYES;
}
