#include "platform/files.h"
#include "platform/win32/utf16.h"

#include <windows.h>

#include <new>

struct PlatformFile {
  HANDLE handle;
};

namespace {
// ReadFile and WriteFile take 32-bit counts; larger requests go in pieces.
constexpr DWORD kMaxChunk = 0x40000000;

FileHandle openFile(const char* path, DWORD access, DWORD share, DWORD disposition) {
  std::wstring wide = WidePath(path);
  if (wide.empty()) return nullptr;
  HANDLE h = CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  FileHandle file = new (std::nothrow) PlatformFile{h};
  if (!file) CloseHandle(h);
  return file;
}
}

FileHandle FileOpenRead(const char* path) { return openFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING); }
FileHandle FileCreate(const char* path) { return openFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS); }

size_t FileRead(FileHandle file, void* buffer, size_t bytes) {
  if (!file || !buffer) return 0;
  size_t total = 0;
  while (total < bytes) {
    DWORD want = bytes - total < kMaxChunk ? static_cast<DWORD>(bytes - total) : kMaxChunk;
    DWORD got = 0;
    if (!ReadFile(file->handle, static_cast<char*>(buffer) + total, want, &got, nullptr) || got == 0) break;
    total += got;
  }
  return total;
}

bool FileWrite(FileHandle file, const void* buffer, size_t bytes) {
  if (!file || (!buffer && bytes)) return false;
  size_t total = 0;
  while (total < bytes) {
    DWORD want = bytes - total < kMaxChunk ? static_cast<DWORD>(bytes - total) : kMaxChunk;
    DWORD put = 0;
    if (!WriteFile(file->handle, static_cast<const char*>(buffer) + total, want, &put, nullptr) || put == 0) return false;
    total += put;
  }
  return true;
}

bool FileSeek(FileHandle file, uint64_t offset) {
  if (!file || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file->handle, to, nullptr, FILE_BEGIN) != 0;
}

uint64_t FileTell(FileHandle file) {
  if (!file) return 0;
  LARGE_INTEGER zero{}, pos{};
  if (!SetFilePointerEx(file->handle, zero, &pos, FILE_CURRENT)) return 0;
  return static_cast<uint64_t>(pos.QuadPart);
}

uint64_t FileLength(FileHandle file) {
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file->handle, &size)) return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

void FileClose(FileHandle file) {
  if (!file) return;
  CloseHandle(file->handle);
  delete file;
}

bool FileRemove(const char* path) {
  std::wstring wide = WidePath(path);
  return !wide.empty() && DeleteFileW(wide.c_str()) != 0;
}

bool FileExists(const char* path) {
  std::wstring wide = WidePath(path);
  return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}
