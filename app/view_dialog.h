// The View dialog: zoom, aspect, adjust mode and stretch mode.
#pragma once
#include <windows.h>

// The record exchanged with the dialog.
struct ViewDialogData {
  int zoomPercent;
  int defaultAspectX;
  int defaultAspectY;
  int aspectX;
  int aspectY;
  int adjustMode;
  int eliminationMode;
};

INT_PTR CALLBACK ViewDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the dialog and applies what was accepted; returns the dialog's result (IDOK, IDCANCEL).
INT_PTR ShowViewDialog(HWND owner);
