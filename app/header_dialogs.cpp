/*
 * Moves header data between the ZAG5 records and two dialogs. The save dialog is modal: its
 * procedure fills the controls from the caller's SaveHeaderData, trims the header texts while they
 * are typed, and on Ok checks the fields and writes the record back. The header view is modeless:
 * it copies g_viewer.loadInfo into its controls once, and g_viewer.headerDialog holds its window
 * until that is destroyed. Texts are UTF-16 in the controls and code page 932 in the header.
 */
#include "app/header_dialogs.h"

#include "app/command_ids.h"
#include "app/feedback.h"
#include "app/text.h"
#include "app/viewer_state.h"
#include "codec/zag5.h"
#include "platform/memory.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {
// Room for the longest path the system takes.
constexpr int kFileNameChars = 32767;

// The length reported first can exceed what is really copied, so the string gets that size plus a
// terminator and is then shrunk to GetWindowTextW's count. An empty field gives an empty string.
std::wstring fieldText(HWND dialog, int id) {
  HWND field = GetDlgItem(dialog, id);
  int length = GetWindowTextLengthW(field);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  int got = GetWindowTextW(field, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

void setNumber(HWND dialog, int id, long long value) {
  wchar_t text[24];
  swprintf(text, 24, L"%lld", value);
  SetDlgItemTextW(dialog, id, text);
}

// Refuses a field's value: says why, puts the caret there, and the dialog stays open.
void refuseField(HWND dialog, int id, const std::wstring& text, bool error) {
  if (error) ShowError(text.c_str(), dialog);
  else ShowWarning(text.c_str(), dialog);
  HWND field = GetDlgItem(dialog, id);
  SetFocus(field);
  SendMessageW(field, EM_SETSEL, 0, -1);
}

// Fills typed with the text as entered and bytes with its code page 932 form. On failure typed is
// already overwritten, which does not reach the caller's record because readSaveFields passes
// fields of its copy.
bool readText(HWND dialog, int id, const wchar_t* label, size_t limit, std::wstring* typed, std::string* bytes) {
  *typed = fieldText(dialog, id);
  uint32_t bad = 0;
  if (WideToCp932(*typed, limit, bytes, &bad)) return true;
  refuseField(dialog, id, std::wstring(label) + L" に保存できない文字 " + DescribeCharacter(bad) + L" があります。",
              true);
  return false;
}

// The upper bound is the largest uint16_t, the type makeSaveInfo casts these numbers to: 65536
// would become 0 there. The lower bound differs by field, so 0 passes for the number but not for
// an aspect part.
bool readNumber(HWND dialog, int id, int64_t lowest, const wchar_t* refusal, int* value) {
  int64_t number = ParseFieldNumber(fieldText(dialog, id));
  if (number < lowest || number > 65535) {
    refuseField(dialog, id, refusal, false);
    return false;
  }
  *value = static_cast<int>(number);
  return true;
}

// The byte limit of a header text field, or 0 for another control.
size_t textLimit(int id) {
  switch (id) {
    case IDC_SAVE_ARTIST: return kArtistBytes;
    case IDC_SAVE_TITLE: return kTitleBytes;
    case IDC_SAVE_COMMENT: return kCommentBytes;
    default: return 0;
  }
}

// Cuts a header text field to what will be saved as soon as it is typed or pasted, so the
// user sees the cut; the edit limit alone counts characters, not code page 932 bytes.
void keepWithinLimit(HWND dialog, int id) {
  size_t limit = textLimit(id);
  if (!limit) return;
  std::wstring text = fieldText(dialog, id);
  std::wstring cut = CutToCp932Bytes(text, limit);
  // This also ends the recursion: SetWindowTextW below makes a single-line edit send EN_CHANGE
  // again, and that nested call finds nothing left to cut.
  if (cut.size() == text.size()) return;
  HWND field = GetDlgItem(dialog, id);
  DWORD caret = 0;
  SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
  SetWindowTextW(field, cut.c_str());
  // Setting the text resets the caret, so its old position is restored, pulled back to the new end
  // if needed: 20 in a text cut to 18 becomes 18.
  if (caret > cut.size()) caret = static_cast<DWORD>(cut.size());
  SendMessageW(field, EM_SETSEL, caret, caret);
}

void showSaveFields(HWND dialog, const SaveHeaderData& data) {
  SendDlgItemMessageW(dialog, IDC_SAVE_FILE, EM_LIMITTEXT, kFileNameChars, 0);
  // These limits count characters, and a character takes at least one byte, so a text that fits is
  // not stopped. Ten two-byte characters pass the artist limit of 18 but need 20 bytes, which
  // keepWithinLimit handles.
  SendDlgItemMessageW(dialog, IDC_SAVE_ARTIST, EM_LIMITTEXT, kArtistBytes, 0);
  SendDlgItemMessageW(dialog, IDC_SAVE_TITLE, EM_LIMITTEXT, kTitleBytes, 0);
  SendDlgItemMessageW(dialog, IDC_SAVE_COMMENT, EM_LIMITTEXT, kCommentBytes, 0);
  SetDlgItemTextW(dialog, IDC_SAVE_FILE, data.fileName.c_str());
  SetDlgItemTextW(dialog, IDC_SAVE_ARTIST, data.artist.c_str());
  SetDlgItemTextW(dialog, IDC_SAVE_TITLE, data.title.c_str());
  setNumber(dialog, IDC_SAVE_NUMBER, data.number);
  setNumber(dialog, IDC_SAVE_ASPECT_X, data.aspectX);
  setNumber(dialog, IDC_SAVE_ASPECT_Y, data.aspectY);
  SetDlgItemTextW(dialog, IDC_SAVE_COMMENT, WithCrLf(data.comment).c_str());
  EnableWindow(GetDlgItem(dialog, IDC_SAVE_DEPTH_8), FALSE);
  CheckDlgButton(dialog, IDC_SAVE_DEPTH_15, data.depth == 15 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_SAVE_DEPTH_24, data.depth == 24 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_SAVE_FORMAT_Z5SS, data.blockFormat == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_SAVE_FORMAT_Z5SF, data.blockFormat == 1 ? BST_CHECKED : BST_UNCHECKED);
  EnableWindow(GetDlgItem(dialog, IDC_SAVE_FORMAT_2), FALSE);
  EnableWindow(GetDlgItem(dialog, IDC_SAVE_FORMAT_3), FALSE);
}

// Reads every field into a copy first, so a refused field leaves the record as it was.
bool readSaveFields(HWND dialog, SaveHeaderData* data) {
  SaveHeaderData read = *data;
  read.fileName = fieldText(dialog, IDC_SAVE_FILE);
  std::string utf8;
  // The converted name is not kept; this is a test, because SaveZag5File later passes the name to
  // the library as UTF-8.
  if (read.fileName.empty() || !WideToUtf8(read.fileName, &utf8)) {
    refuseField(dialog, IDC_SAVE_FILE, L"ファイル名を指定してください。", false);
    return false;
  }
  if (!readText(dialog, IDC_SAVE_ARTIST, L"Artist", kArtistBytes, &read.artist, &read.artistBytes) ||
      !readText(dialog, IDC_SAVE_TITLE, L"Title", kTitleBytes, &read.title, &read.titleBytes))
    return false;
  if (!readNumber(dialog, IDC_SAVE_NUMBER, 0, L"No. は 0 から 65535 までの数で指定してください。", &read.number) ||
      !readNumber(dialog, IDC_SAVE_ASPECT_X, 1, L"Aspect は 1 から 65535 までの数で指定してください。", &read.aspectX) ||
      !readNumber(dialog, IDC_SAVE_ASPECT_Y, 1, L"Aspect は 1 から 65535 までの数で指定してください。", &read.aspectY))
    return false;
  if (!readText(dialog, IDC_SAVE_COMMENT, L"Comment", kCommentBytes, &read.comment, &read.commentBytes))
    return false;
  // The copy started with the record's values, so a group with no button checked keeps its earlier
  // choice.
  if (IsDlgButtonChecked(dialog, IDC_SAVE_DEPTH_8) == BST_CHECKED) read.depth = 8;
  if (IsDlgButtonChecked(dialog, IDC_SAVE_DEPTH_15) == BST_CHECKED) read.depth = 15;
  if (IsDlgButtonChecked(dialog, IDC_SAVE_DEPTH_24) == BST_CHECKED) read.depth = 24;
  if (IsDlgButtonChecked(dialog, IDC_SAVE_FORMAT_Z5SS) == BST_CHECKED) read.blockFormat = 0;
  if (IsDlgButtonChecked(dialog, IDC_SAVE_FORMAT_Z5SF) == BST_CHECKED) read.blockFormat = 1;
  if (IsDlgButtonChecked(dialog, IDC_SAVE_FORMAT_2) == BST_CHECKED) read.blockFormat = 2;
  if (IsDlgButtonChecked(dialog, IDC_SAVE_FORMAT_3) == BST_CHECKED) read.blockFormat = 3;
  *data = read;
  return true;
}

// A fixed-width header text, up to its first NUL.
std::wstring headerText(const char* field, size_t size) { return Cp932ToWide(field, strnlen(field, size)); }

// Reads the stamp as seconds since 1970 UTC and shows local time. The unsigned value is widened to
// 64 bits, so 0x80000000 and above stay dates from 2038 on instead of turning negative.
void showTimeStamp(HWND dialog, uint32_t timeStamp) {
  __time64_t seconds = timeStamp;
  struct tm local {};
  // A stamp the system cannot place leaves the fields empty.
  if (_localtime64_s(&local, &seconds) != 0) return;
  // struct tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 shows as 2024
  // and 1.
  setNumber(dialog, IDC_LOAD_YEAR, 1900LL + local.tm_year);
  setNumber(dialog, IDC_LOAD_MONTH, local.tm_mon + 1);
  setNumber(dialog, IDC_LOAD_DAY, local.tm_mday);
  setNumber(dialog, IDC_LOAD_HOUR, local.tm_hour);
  setNumber(dialog, IDC_LOAD_MINUTE, local.tm_min);
  setNumber(dialog, IDC_LOAD_SECOND, local.tm_sec);
}

void showComment(HWND dialog, MemoryHandle comment) {
  if (!comment) return;
  const char* text = static_cast<const char*>(BlockLock(comment));
  if (!text) return;
  // The block size bounds the search for the NUL, so an unterminated comment is not read past its
  // end. The conversion must happen before the unlock.
  std::wstring shown = Cp932ToWide(text, strnlen(text, BlockSize(comment)));
  BlockUnlock(comment);
  SetDlgItemTextW(dialog, IDC_LOAD_COMMENT, WithCrLf(shown).c_str());
}

// Keeps no pointer to info once the controls are filled, so an open view goes on showing these
// values even if the record is later replaced or freed.
void showLoadFields(HWND dialog, const LoadInfo& info) {
  SetDlgItemTextW(dialog, IDC_LOAD_ARTIST, headerText(info.artist, sizeof info.artist).c_str());
  SetDlgItemTextW(dialog, IDC_LOAD_SUBTITLE, headerText(info.subtitle, sizeof info.subtitle).c_str());
  SetDlgItemTextW(dialog, IDC_LOAD_TITLE, headerText(info.title, sizeof info.title).c_str());
  SetDlgItemTextW(dialog, IDC_LOAD_SAVER, headerText(info.saver, sizeof info.saver).c_str());
  setNumber(dialog, IDC_LOAD_NUMBER, info.number);
  setNumber(dialog, IDC_LOAD_WIDTH, info.width);
  setNumber(dialog, IDC_LOAD_HEIGHT, info.height);
  setNumber(dialog, IDC_LOAD_ASPECT_X, info.aspectX);
  setNumber(dialog, IDC_LOAD_ASPECT_Y, info.aspectY);
  setNumber(dialog, IDC_LOAD_DEPTH, info.depth);
  showTimeStamp(dialog, info.timeStamp);
  showComment(dialog, info.comment);
}
}

INT_PTR CALLBACK SaveHeaderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      showSaveFields(dialog, *reinterpret_cast<SaveHeaderData*>(lParam));
      return TRUE;
    case WM_COMMAND: {
      auto* data = reinterpret_cast<SaveHeaderData*>(GetWindowLongPtrW(dialog, DWLP_USER));
      if (LOWORD(wParam) == IDOK) {
        if (readSaveFields(dialog, data)) EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      if (HIWORD(wParam) == EN_CHANGE) {
        keepWithinLimit(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

// Returns after the dialog has closed, so data may live on the caller's stack. Cancel and a failed
// creation both give false.
bool RunSaveHeaderDialog(HWND owner, SaveHeaderData* data) {
  return DialogBoxParamW(g_viewer.instance, L"SaveHeaderDialog", owner, SaveHeaderDialogProc,
                         reinterpret_cast<LPARAM>(data)) == IDOK;
}

INT_PTR CALLBACK LoadHeaderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      showLoadFields(dialog, *reinterpret_cast<const LoadInfo*>(lParam));
      return TRUE;
    case WM_COMMAND:
      // Enter and Escape reach a modeless dialog as Ok and Cancel; the view has nothing to
      // accept, so both close it.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        DestroyWindow(dialog);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      // Clearing the handle lets ShowHeaderDialog open the view again and stops RunMessageLoop
      // from offering messages to a window that is gone.
      if (g_viewer.headerDialog == dialog) g_viewer.headerDialog = nullptr;
      return FALSE;
  }
  return FALSE;
}

void ShowHeaderDialog(HWND owner) {
  if (!g_viewer.fromZag5File || !g_viewer.loadInfo || g_viewer.headerDialog) return;
  g_viewer.headerDialog = CreateDialogParamW(g_viewer.instance, L"LoadHeaderDialog", owner, LoadHeaderDialogProc,
                                             reinterpret_cast<LPARAM>(g_viewer.loadInfo));
}

void ShowAbout(HWND owner) {
  int version = LibraryVersion();
  wchar_t text[256];
  // The part above the low byte prints in decimal and the low byte in hexadecimal: 0x0123 shows as
  // "ver1.23 (291)".
  swprintf(text, 256,
           L"ZAG5 Load & Save Utility\n"
           L"ZAG5.DLL ver%d.%02X (%d)\n"
           L"            z5win32, the ZAG5 viewer for Win32",
           version >> 8, version & 0xFF, version);
  ShowBox(text, L"About", MB_OK, owner);
}
