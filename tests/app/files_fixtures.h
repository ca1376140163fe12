// Pictures and files for the file-command tests, made by the tests themselves: pictures
// through the image code, ZAG5 files through the library's own SavePicture, BMP files byte by byte.
#pragma once
#include <windows.h>

#include "app/command_ids.h"
#include "app/text.h"
#include "app/viewer_state.h"
#include "codec/zag5.h"
#include "image/dib.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline PixelWord PatternColour(int x, int y) {
  uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
  return (h ^ (h >> 13)) & 0xFFFFFF;
}

inline MemoryHandle MakeTestPicture(int width, int height) {
  MemoryHandle picture = CreateDib(width, height, 24);
  std::vector<PixelWord> row(width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[x] = PatternColour(x, y);
    SetDibRow(picture, 0, y, row.data(), width);
  }
  return picture;
}

inline std::string Utf8Of(const std::wstring& path) {
  std::string utf8;
  WideToUtf8(path, &utf8);
  return utf8;
}

// A ZAG5 file of a width x height pattern, saved synchronously by the library.
inline void SaveTestFile(const std::wstring& path, int width, int height, const char* blockType = "Z5SF",
                         uint16_t depth = 24, uint16_t aspectX = 1, uint16_t aspectY = 1,
                         const char* artist = "tester", const char* comment = nullptr) {
  MemoryHandle picture = MakeTestPicture(width, height);
  SaveInfo info{};
  info.picture = picture;
  std::strncpy(info.artist, artist, sizeof info.artist - 1);
  std::strcpy(info.title, "test title");
  info.number = 42;
  info.depth = depth;
  info.aspectX = aspectX;
  info.aspectY = aspectY;
  info.comment = const_cast<char*>(comment);
  std::memcpy(info.blockType, blockType, 5);
  ASSERT_EQ(SavePicture(Utf8Of(path).c_str(), &info, kFlagSynchronous, nullptr), kResultOk);
  FreeGlobalBlock(picture);
}

inline void WriteBytes(const std::wstring& path, const Bytes& bytes) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(file, nullptr);
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

inline void PutBe16(Bytes* bytes, size_t at, uint16_t v) {
  (*bytes)[at] = uint8_t(v >> 8);
  (*bytes)[at + 1] = uint8_t(v);
}
inline void PutBe32(Bytes* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = uint8_t(v >> (24 - 8 * i));
}
inline uint16_t Be16(const Bytes& bytes, size_t at) { return uint16_t(bytes[at] << 8 | bytes[at + 1]); }

// An 8-bit BMP whose pixel (x, y) has palette index (x + 3y) % 256; entry i is (i, 255 - i, i / 2).
inline PixelWord PaletteColour(int index) { return PixelWord(index) << 16 | PixelWord(255 - index) << 8 | PixelWord(index / 2); }
inline int BmpIndex(int x, int y) { return (x + 3 * y) % 256; }

inline void WriteBmp8(const std::wstring& path, int width, int height) {
  uint32_t rowBytes = (uint32_t(width) + 3) & ~3u;
  uint32_t bitsOffset = 14 + 40 + 1024;
  Bytes b(bitsOffset + rowBytes * height, 0);
  auto le32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)); };
  b[0] = 'B';
  b[1] = 'M';
  le32(2, uint32_t(b.size()));
  le32(10, bitsOffset);
  le32(14, 40);
  le32(18, uint32_t(width));
  le32(22, uint32_t(height));
  b[26] = 1;
  b[28] = 8;
  le32(46, 256);
  for (int i = 0; i < 256; ++i) {
    PixelWord c = PaletteColour(i);
    b[54 + 4 * i] = uint8_t(c);
    b[55 + 4 * i] = uint8_t(c >> 8);
    b[56 + 4 * i] = uint8_t(c >> 16);
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b[bitsOffset + (height - 1 - y) * rowBytes + x] = uint8_t(BmpIndex(x, y));
  WriteBytes(path, b);
}

// The viewer's state, read on its own thread so that it is seen whole.
struct ViewerSnapshot {
  MemoryHandle picture = nullptr;
  LoadInfo* loadInfo = nullptr;
  int fromZag5File = 0;
  int fromOtherSource = 0;
  int loading = 0;
  int saving = 0;
  int aspectX = 0;
  int aspectY = 0;
  HWND headerDialog = nullptr;
  int menuFirstId = 0;   // -1 for "MainMenu", whose first item is a pop-up
};

inline ViewerSnapshot Snapshot(const ViewerSession& viewer) {
  ViewerSnapshot s;
  viewer.onViewerThread([&] {
    s.picture = g_viewer.picture;
    s.loadInfo = g_viewer.loadInfo;
    s.fromZag5File = g_viewer.fromZag5File;
    s.fromOtherSource = g_viewer.fromOtherSource;
    s.loading = g_viewer.loading;
    s.saving = g_viewer.saving;
    s.aspectX = g_viewer.aspectX;
    s.aspectY = g_viewer.aspectY;
    s.headerDialog = g_viewer.headerDialog;
    s.menuFirstId = static_cast<int>(GetMenuItemID(GetMenu(g_viewer.mainWindow), 0));
  });
  return s;
}

// Opens `path` through a file command and its dialog.
inline bool OpenThroughDialog(const ViewerSession& viewer, int command, const std::wstring& path) {
  viewer.postCommand(command);
  return viewer.fillOpenFileDialog(path);
}

// Waits until a load has installed a picture other than `before` and the main menu is back.
inline bool WaitForNewPicture(const ViewerSession& viewer, MemoryHandle before, int timeoutMs = 10000) {
  return viewer.waitUntil(
      [&] {
        ViewerSnapshot s = Snapshot(viewer);
        return s.picture && s.picture != before && !s.loading && s.menuFirstId == -1;
      },
      timeoutMs);
}

inline bool OpenZag5(const ViewerSession& viewer, const std::wstring& path) {
  MemoryHandle before = Snapshot(viewer).picture;
  return OpenThroughDialog(viewer, CMD_OPEN, path) && WaitForNewPicture(viewer, before);
}

inline std::wstring FieldText(HWND dialog, int id) { return ViewerSession::windowText(GetDlgItem(dialog, id)); }

inline std::wstring LoadText(int code) { return Utf8ToWide(LoadMessage(code)); }
inline std::wstring SaveText(int code) { return Utf8ToWide(SaveMessage(code)); }
