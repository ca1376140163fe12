// The header view (modeless, a snapshot of the current ZAG5 picture) and the About box.
#pragma once
#include <windows.h>

#include <string>

void ShowHeaderDialog(HWND owner);
void ShowAbout(HWND owner);

// What the save header dialog shows and what the user chose. The texts are kept as typed, so
// a dialog shown again after "No" to the overwrite question shows them unchanged; the byte
// forms are filled when the dialog ends with Ok.
struct SaveHeaderData {
  std::wstring fileName;
  std::wstring artist;
  std::wstring title;
  std::wstring comment;
  int number = 0;
  int aspectX = 1;
  int aspectY = 1;
  int depth = 15;
  int blockFormat = 0;   // 0 Z5SS, 1 Z5SF
  std::string artistBytes;    // code page 932, at most 18 bytes
  std::string titleBytes;     // at most 30
  std::string commentBytes;   // at most 4095
};

// Byte limits of the header texts in code page 932.
constexpr size_t kArtistBytes = 18;
constexpr size_t kTitleBytes = 30;
constexpr size_t kCommentBytes = 4095;

// Runs "SaveHeaderDialog" modally; true when it ended with Ok and every field was sound.
bool RunSaveHeaderDialog(HWND owner, SaveHeaderData* data);

INT_PTR CALLBACK SaveHeaderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LoadHeaderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
