// What the viewer shows the user around a command: the menu bar (the main menu or a busy
// one), the busy period with its cursor, and the message boxes. Below every command.
#pragma once
#include <windows.h>

// Makes the named menu resource the main window's menu; the replaced one is destroyed. A shown
// picture keeps its client height, however many lines the new bar takes.
void SwitchMenu(const wchar_t* menuName);
// Gives `window` this outer width and a client area of this height, whatever the menu bar does.
void SetClientHeight(HWND window, int outerWidth, int clientHeight);

// A busy period: a busy menu in place of the main menu, the wait cursor for the parts that
// serve no messages, and both put back together when it ends (the main menu only while the
// window still exists).
class BusyPeriod {
 public:
  BusyPeriod(const wchar_t* menuName, bool waitCursor);
  // The next part of the period, under another busy menu.
  void next(const wchar_t* menuName, bool waitCursor);
  ~BusyPeriod();
  BusyPeriod(const BusyPeriod&) = delete;
  BusyPeriod& operator=(const BusyPeriod&) = delete;

 private:
  void setCursor(bool waitCursor);
  bool waiting_ = false;
};

// The boxes, owned by `owner` or, when it is null, by the main window: "Message" with OK;
// "Message" with OK and the exclamation mark, for a value a dialog refuses; "Error !" with OK
// and the exclamation mark; a yes-or-no question, "No" the default when asked.
void ShowMessage(const wchar_t* text, HWND owner = nullptr);
void ShowWarning(const wchar_t* text, HWND owner = nullptr);
void ShowError(const wchar_t* text, HWND owner = nullptr);
bool AskYesNo(const wchar_t* text, bool noByDefault);
// A box of its own caption and style.
void ShowBox(const wchar_t* text, const wchar_t* caption, UINT style, HWND owner = nullptr);
