// The main window: start-up, the message loop, the window procedure and the menu bar.
#pragma once
#include <windows.h>

// Start-up steps up to the command-line box: registers "Z5Win" (when prevInstance is null),
// creates and shows the main window and sets the view defaults. False when start-up failed.
bool StartViewer(HINSTANCE instance, HINSTANCE prevInstance, const wchar_t* commandLine, int show);
// The viewer's own message loop; returns the quit message's code. The modeless header view
// gets its keyboard messages through the dialog manager.
int RunMessageLoop();
// The whole program: 0 when start-up failed, 1 after the loop ended.
int RunViewer(HINSTANCE instance, HINSTANCE prevInstance, const wchar_t* commandLine, int show);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Greys and checks the items of the main menu from the viewer's state.
void UpdateMenuState(HMENU menu);
// True when the program may close: asks the user, or beeps while a load or save runs.
bool ConfirmQuit();

// The window class and title, for tests and for finding the window.
extern const wchar_t kMainWindowClass[];
extern const wchar_t kMainWindowTitle[];
