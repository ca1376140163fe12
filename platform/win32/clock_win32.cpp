/*
 * Gives the current time in whole seconds since 1970, and stamps the file at a path with such a
 * time.
 */
#include "platform/clock.h"
#include "platform/win32/utf16.h"

#include <windows.h>

#include <ctime>

namespace {
// FILETIME counts 100 ns steps from 1601-01-01; this many seconds lie between 1601 and 1970.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr int64_t kStepsPerSecond = 10000000LL;
}

int64_t CurrentTime() { return static_cast<int64_t>(std::time(nullptr)); }

bool SetFileTimes(const char* path, int64_t seconds) {
  // Checked before any arithmetic: the lower bound keeps the sum below at zero or more, and the
  // upper one, 910692730085, keeps the product within INT64_MAX.
  if (seconds < -kSecondsFrom1601To1970 || seconds > INT64_MAX / kStepsPerSecond - kSecondsFrom1601To1970) return false;
  std::wstring wide = WidePath(path);
  if (wide.empty()) return false;
  // Backup semantics let CreateFileW open a directory as well as a file.
  HANDLE h = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  uint64_t steps = static_cast<uint64_t>(seconds + kSecondsFrom1601To1970) * kStepsPerSecond;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(steps);
  time.dwHighDateTime = static_cast<DWORD>(steps >> 32);
  // The null leaves the creation time as it is.
  bool ok = SetFileTime(h, nullptr, &time, &time) != 0;
  CloseHandle(h);
  return ok;
}
