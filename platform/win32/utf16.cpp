#include "platform/win32/utf16.h"

#include <windows.h>

#include <new>

namespace {
// CreateDirectoryW's limit is the tightest of the plain-path limits.
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

std::wstring fromUtf8(const char* utf8) {
  int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (chars <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(chars), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), chars) != chars) return std::wstring();
  wide.pop_back();
  return wide;
}

std::wstring absolutePath(const std::wstring& path) {
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::wstring();
  std::wstring full(needed, L'\0');
  DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (written == 0 || written >= needed) return std::wstring();
  full.resize(written);
  return full;
}

// C:\dir\name becomes \\?\C:\dir\name and \\server\share\name becomes \\?\UNC\server\share\name.
std::wstring withLongPathPrefix(const std::wstring& full) {
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC" + full.substr(1);
  return L"\\\\?\\" + full;
}

std::wstring widePath(const char* utf8) {
  std::wstring wide = fromUtf8(utf8);
  if (wide.empty() || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
  // A short relative name can still be too long once joined to the current directory.
  std::wstring full = absolutePath(wide);
  if (full.empty() || full.size() < kPlainPathLimit) return wide;
  return withLongPathPrefix(full);
}
}

std::wstring WidePath(const char* utf8) {
  if (!utf8) return std::wstring();
  // Out of memory is one more failed conversion, not an exception out of the library.
  try {
    return widePath(utf8);
  } catch (const std::bad_alloc&) {
    return std::wstring();
  }
}
