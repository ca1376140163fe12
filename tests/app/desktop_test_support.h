// Shared by the desktop tests: pictures compared pixel by pixel, the clipboard filled as another
// program would, and files read whole.
#pragma once
#include "app/display.h"
#include "app/viewer_state.h"
#include "image/bmp_reader.h"
#include "image/dib.h"
#include "tests/app/viewer_harness.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace desktoptest {

// Every pixel of a picture as 0x00RRGGBB, top row first; empty for a picture of another depth.
inline std::vector<uint32_t> PictureColours(void* picture) {
  DibInfo info{};
  GetDibInfo(picture, &info);
  if (info.bitCount != 24 || info.width <= 0 || info.height <= 0) return {};
  std::vector<uint32_t> colours(size_t(info.width) * size_t(info.height));
  for (int y = 0; y < info.height; ++y)
    GetDibRow(picture, 0, uint32_t(y), &colours[size_t(y) * size_t(info.width)], uint32_t(info.width));
  return colours;
}

inline SIZE PictureSize(void* picture) {
  DibInfo info{};
  GetDibInfo(picture, &info);
  return {info.width, info.height};
}

// Installs a picture as if a BMP file had been opened; the viewer owns it afterwards.
inline bool ShowPicture(ViewerSession& viewer, void* picture) {
  bool installed = false;
  viewer.onViewerThread([&] {
    SIZE size = PictureSize(picture);
    installed = InstallPicture(picture, PictureSource::kBmpFile, nullptr, size.cx, size.cy, true);
  });
  return installed;
}

// Replaces the clipboard's contents with one block of `format`. Done on the viewer's thread,
// whose windows answer the clipboard's messages.
inline bool PutOnClipboard(ViewerSession& viewer, UINT format, const void* bytes, size_t size) {
  bool put = false;
  viewer.onViewerThread([&] {
    if (!OpenClipboard(g_viewer.mainWindow)) return;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (block) {
      std::memcpy(GlobalLock(block), bytes, size);
      GlobalUnlock(block);
      put = SetClipboardData(format, block) != nullptr;
      if (!put) GlobalFree(block);
    }
    CloseClipboard();
  });
  return put;
}

inline bool EmptyTheClipboard(ViewerSession& viewer) {
  bool emptied = false;
  viewer.onViewerThread([&] {
    if (!OpenClipboard(g_viewer.mainWindow)) return;
    emptied = EmptyClipboard() != FALSE;
    CloseClipboard();
  });
  return emptied;
}

// True when nobody holds the clipboard open: every path of a command has closed it.
inline bool ClipboardIsClosed() {
  if (!OpenClipboard(nullptr)) return false;
  CloseClipboard();
  return true;
}

// A paste (or another source than a file) has installed its picture.
inline bool WaitForPastedPicture(ViewerSession& viewer) {
  return viewer.waitUntil([&] {
    int shown = 0;
    viewer.onViewerThread([&] { shown = g_viewer.fromOtherSource; });
    return shown == 1;
  });
}

inline bool MainMenuIsBack(ViewerSession& viewer) {
  return viewer.waitUntil([&] { return viewer.menuBarTexts().size() == 4; });
}

// A drop as the shell makes one: DROPFILES followed by the wide names, each ended by a NUL,
// and one more NUL after the last.
inline HDROP MakeDrop(const std::vector<std::wstring>& names) {
  size_t chars = 1;
  for (const std::wstring& name : names) chars += name.size() + 1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* text = reinterpret_cast<wchar_t*>(drop + 1);
  for (const std::wstring& name : names) {
    std::memcpy(text, name.c_str(), name.size() * sizeof(wchar_t));
    text += name.size() + 1;
  }
  GlobalUnlock(block);
  return static_cast<HDROP>(block);
}

// The viewer has let go of a drop once DragFinish freed its block.
inline bool Released(HDROP drop) { return GlobalSize(drop) == 0; }

}  // namespace desktoptest
