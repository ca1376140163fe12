#include "app/file_commands.h"

#include "app/display.h"
#include "app/feedback.h"
#include "app/header_dialogs.h"
#include "app/text.h"
#include "app/viewer_state.h"
#include "codec/zag5.h"
#include "image/bmp_reader.h"
#include "image/dib.h"
#include "platform/files.h"
#include "platform/memory.h"

#include <commdlg.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// The dialog reads pairs of label and pattern, each ended by a null; the literal's own terminator
// after the last \0 makes the empty string that ends the list.
constexpr wchar_t kZag5Filter[] = L"ZAG5 ファイル (*.Z5)\0*.Z5\0All File (*.*)\0*.*\0";
constexpr wchar_t kBmpFilter[] = L"BMP ファイル (*.BMP)\0*.BMP\0All File (*.*)\0*.*\0";
// Room for the longest path the system takes, so no name is ever cut.
constexpr DWORD kFileNameChars = 32768;

enum class FileDialog { Open, Save };

// The chosen path, or empty when the user cancelled.
std::wstring askForFile(FileDialog kind, const wchar_t* filter) {
  std::vector<wchar_t> name(kFileNameChars, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = g_viewer.mainWindow;
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = kFileNameChars;
  dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  // The save side asks about overwriting itself, once the name it really writes is known.
  if (kind == FileDialog::Open) dialog.Flags |= OFN_FILEMUSTEXIST;
  BOOL chosen = kind == FileDialog::Open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
  return chosen ? std::wstring(name.data()) : std::wstring();
}

void showResult(const char* text, int code) { ShowMessage(ResultText(text, code).c_str()); }

// Frees what a successful load handed over, when it could not be shown.
void freeLoadedPicture(LoadInfo* info) {
  FreeGlobalBlock(info->picture);
  FreeGlobalBlock(info->comment);
  info->picture = nullptr;
  info->comment = nullptr;
}

// Environment text with "missing" told apart from "set to nothing".
bool readEnvironment(const wchar_t* name, std::wstring* value) {
  // Cleared first, because a leftover ERROR_ENVVAR_NOT_FOUND from an earlier call could make an
  // empty variable look missing.
  SetLastError(ERROR_SUCCESS);
  DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) {
    value->clear();
    return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  }
  std::wstring text(needed, L'\0');
  // The first call counts the terminator and this one does not: "abc" gives needed 4 and got 3. A
  // value that grew in between gives got above needed and ends up as empty text.
  DWORD got = GetEnvironmentVariableW(name, text.data(), needed);
  text.resize(got < needed ? got : 0);
  *value = text;
  return true;
}

std::wstring defaultArtist() {
  std::wstring artist;
  // USER is looked at only when ZAG_USER is missing; ZAG_USER set to nothing keeps the artist
  // empty.
  if (!readEnvironment(L"ZAG_USER", &artist)) readEnvironment(L"USER", &artist);
  return CutToCp932Bytes(artist, kArtistBytes);
}

SaveInfo makeSaveInfo(const SaveHeaderData& data, MemoryHandle picture) {
  SaveInfo info{};
  info.picture = picture;
  std::memcpy(info.artist, data.artistBytes.data(), data.artistBytes.size());
  std::memcpy(info.title, data.titleBytes.data(), data.titleBytes.size());
  info.number = static_cast<uint16_t>(data.number);
  info.depth = static_cast<uint16_t>(data.depth);
  info.aspectX = static_cast<uint16_t>(data.aspectX);
  info.aspectY = static_cast<uint16_t>(data.aspectY);
  // Borrowed, not copied: data must outlive the SaveInfo and stay unchanged until the save has
  // returned.
  info.comment = const_cast<char*>(data.commentBytes.c_str());
  // Five bytes take the terminator along with the four letters; any format but 1 is written as
  // Z5SS.
  std::memcpy(info.blockType, data.blockFormat == 1 ? "Z5SF" : "Z5SS", 5);
  return info;
}

bool fileExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// True when the file the save will write may be written. A read-only file is never replaced:
// the user hears why and chooses again.
bool mayWrite(const std::wstring& target) {
  if (!fileExists(target)) return true;
  std::string name;
  if (WideToUtf8(target, &name) && FileIsProtected(name.c_str())) {
    std::wstring refusal = target + L" は読み取り専用です。\n上書きできません。";
    ShowError(refusal.c_str());
    return false;
  }
  std::wstring question = target + L" は既にあります。\n上書きしますか？";
  return AskYesNo(question.c_str(), true);
}
}

void OpenZag5Command() {
  std::wstring path = askForFile(FileDialog::Open, kZag5Filter);
  if (!path.empty()) LoadZag5File(path);
}

void SaveAsCommand() {
  std::wstring path = askForFile(FileDialog::Save, kZag5Filter);
  if (!path.empty()) SaveZag5File(path);
}

void OpenBmpCommand() {
  std::wstring path = askForFile(FileDialog::Open, kBmpFilter);
  if (!path.empty()) LoadBmpFile(path);
}

bool LoadZag5File(const std::wstring& path) {
  g_viewer.loading = 1;
  bool installed = false;
  {
    // The load serves messages (its progress, pause and resume); making the bitmap does not.
    BusyPeriod busy(L"LoadingMenu", false);
    auto* info = new LoadInfo{};
    std::string name;
    int code = WideToUtf8(path, &name) ? LoadPicture(name.c_str(), info, 0, g_viewer.loadCallBack) : int(kResultOpenFailed);
    if (code != kResultOk) {
      showResult(LoadMessage(code), code);
    } else {
      busy.next(L"DecreasingMenu", true);
      installed = InstallPicture(info->picture, PictureSource::kZag5File, info, info->width, info->height, true);
      if (!installed) freeLoadedPicture(info);
    }
    if (!installed) {
      delete info;
      InvalidateRect(g_viewer.mainWindow, nullptr, TRUE);
    }
  }
  g_viewer.loading = 0;
  return installed;
}

bool LoadBmpFile(const std::wstring& path) {
  g_viewer.loading = 1;
  bool installed = false;
  {
    BusyPeriod busy(L"LoadingMenu", false);
    std::string name;
    MemoryHandle picture = WideToUtf8(path, &name) ? LoadBmpHandle(name.c_str()) : nullptr;
    if (picture) {
      busy.next(L"DecreasingMenu", true);
      DibInfo dib;
      GetDibInfo(picture, &dib);
      installed = InstallPicture(picture, PictureSource::kBmpFile, nullptr, dib.width, dib.height, true);
      if (!installed) FreeGlobalBlock(picture);
    }
  }
  g_viewer.loading = 0;
  return installed;
}

void SaveZag5File(const std::wstring& path) {
  if (!PictureShown() || !g_viewer.picture) return;
  SaveHeaderData data;
  data.fileName = path;
  data.artist = defaultArtist();
  data.aspectX = g_viewer.aspectX;
  data.aspectY = g_viewer.aspectY;
  // Asked after the dialog, about the name the library will really write; "No" goes back to
  // the dialog with everything as the user left it.
  do {
    if (!RunSaveHeaderDialog(g_viewer.mainWindow, &data)) return;
  } while (!mayWrite(SavedFileNameOf(data.fileName)));

  g_viewer.saving = 1;
  {
    BusyPeriod busy(L"SavingMenu", false);
    DibInfo dib;
    GetDibInfo(g_viewer.picture, &dib);
    bool indexed = dib.bitCount != 0 && dib.bitCount < 24;
    // The library codes 24-bit pictures only; an indexed picture goes to it as a 24-bit copy.
    MemoryHandle copy = indexed ? WidenTo24Bits(g_viewer.picture) : nullptr;
    SaveInfo info = makeSaveInfo(data, copy ? copy : g_viewer.picture);
    std::string name;
    WideToUtf8(data.fileName, &name);
    int code = indexed && !copy ? int(kResultNoMemory) : SavePicture(name.c_str(), &info, 0, g_viewer.saveCallBack);
    FreeGlobalBlock(copy);
    if (code != kResultOk) showResult(SaveMessage(code), code);
    InvalidateRect(g_viewer.mainWindow, nullptr, TRUE);
  }
  g_viewer.saving = 0;
}
