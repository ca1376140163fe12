/*
 * Moves one file over another, both named by UTF-8 paths, and waits until the move is on disk.
 */
#include "platform/files.h"
#include "platform/win32/utf16.h"

#include <windows.h>

bool FileReplace(const char* from, const char* to) {
  std::wstring source = WidePath(from);
  std::wstring target = WidePath(to);
  return !source.empty() && !target.empty() &&
         MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
