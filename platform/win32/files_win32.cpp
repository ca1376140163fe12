/*
 * Reads, writes and stamps files through Win32 handles, and can save a file so that the old
 * content stays in place until the new one is complete. A path is opened and wrapped in a heap
 * record, which FileClose, FileAbandonReplacement or FileCommitReplacement later frees, so a
 * handle must not be used after any of them. A replacement is written under a name of its own,
 * then flushed, closed and moved over its target, in that order. Failed write steps leave a
 * readable reason through noteLastError.
 */
#include "platform/file_common.h"
#include "platform/files.h"
#include "platform/win32/utf16.h"

#include <windows.h>

#include <cstdlib>

// The record owns both strings. They are set together for a replacement and are both null for a
// plain file.
struct PlatformFile {
  HANDLE handle;
  bool writable;
  char* temporary;   // a replacement's own name, else null
  char* target;      // the name it replaces
};

namespace {
// ReadFile and WriteFile take 32-bit counts; larger requests go in pieces.
constexpr DWORD kMaxChunk = 0x40000000;
// FILETIME counts 100 ns steps from 1601-01-01; this many seconds lie between 1601 and 1970.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr int64_t kStepsPerSecond = 10000000LL;

void noteLastError(const char* step) {
  // Read first, because the calls below may overwrite the thread's last error.
  DWORD code = GetLastError();
  wchar_t wide[160] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, wide,
                                sizeof wide / sizeof wide[0], nullptr);
  while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' || wide[length - 1] == L'.')) --length;
  char text[160] = {};
  // With an explicit length no terminator is written, so the last byte of the zeroed array is kept
  // back for it. A message that needs more than 159 bytes of UTF-8, such as 60 characters of three
  // bytes, fails to convert and is reported by number.
  if (length == 0 || !WideCharToMultiByte(CP_UTF8, 0, wide, int(length), text, sizeof text - 1, nullptr, nullptr))
    wsprintfA(text, "system error %lu", code);
  NoteFileFailure(step, text);
}

// A write step that the fault hook may turn into a full disk.
bool allowed(const char* step) {
  if (CountFileWriteStep()) return true;
  SetLastError(ERROR_DISK_FULL);
  noteLastError(step);
  return false;
}

// Takes over the handle: it is closed here if the record cannot be allocated, so the caller has
// nothing to clean up.
FileHandle wrap(HANDLE h, bool writable) {
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  FileHandle file = static_cast<FileHandle>(std::malloc(sizeof(PlatformFile)));
  if (!file) {
    CloseHandle(h);
    return nullptr;
  }
  *file = PlatformFile{h, writable, nullptr, nullptr};
  return file;
}

HANDLE openHandle(const char* path, DWORD access, DWORD share, DWORD disposition) {
  std::wstring wide = WidePath(path);
  if (wide.empty()) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void release(FileHandle file) {
  std::free(file->temporary);
  std::free(file->target);
  std::free(file);
}

void removeFile(const char* path) {
  std::wstring wide = WidePath(path);
  if (!wide.empty()) DeleteFileW(wide.c_str());
}
}

FileHandle FileOpenRead(const char* path) {
  // Others may read the file while it is open, but not write to it.
  return wrap(openHandle(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), false);
}

FileHandle FileCreate(const char* path) {
  FileHandle file = wrap(openHandle(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), true);
  if (!file) noteLastError("create");
  return file;
}

size_t FileRead(FileHandle file, void* buffer, size_t bytes) {
  if (!file || !buffer) return 0;
  size_t total = 0;
  while (total < bytes) {
    // A request for 0xC0000000 bytes goes out as three reads of 0x40000000.
    DWORD want = bytes - total < kMaxChunk ? static_cast<DWORD>(bytes - total) : kMaxChunk;
    DWORD got = 0;
    // End of file and a read error both stop the loop, so a short count does not tell the caller
    // which one it was.
    if (!ReadFile(file->handle, static_cast<char*>(buffer) + total, want, &got, nullptr) || got == 0) break;
    total += got;
  }
  return total;
}

bool FileWrite(FileHandle file, const void* buffer, size_t bytes) {
  if (!file || (!buffer && bytes)) return false;
  // One call counts as one step however many pieces it takes, and so does a write of 0 bytes.
  if (!allowed("write")) return false;
  size_t total = 0;
  while (total < bytes) {
    DWORD want = bytes - total < kMaxChunk ? static_cast<DWORD>(bytes - total) : kMaxChunk;
    DWORD put = 0;
    if (!WriteFile(file->handle, static_cast<const char*>(buffer) + total, want, &put, nullptr)) {
      noteLastError("write");
      return false;
    }
    // A write that succeeds without taking a byte would keep this loop running forever, so it is
    // treated as a full disk.
    if (put == 0) {
      SetLastError(ERROR_DISK_FULL);
      noteLastError("write");
      return false;
    }
    total += put;
  }
  return true;
}

bool FileSeek(FileHandle file, uint64_t offset) {
  // A larger offset would turn negative in the signed QuadPart.
  if (!file || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file->handle, to, nullptr, FILE_BEGIN) != 0;
}

uint64_t FileTell(FileHandle file) {
  if (!file) return 0;
  LARGE_INTEGER zero{}, pos{};
  // Moving by zero from the current position changes nothing and reports where the file stands. A
  // failure also gives 0, the same as the start of the file.
  if (!SetFilePointerEx(file->handle, zero, &pos, FILE_CURRENT)) return 0;
  return static_cast<uint64_t>(pos.QuadPart);
}

uint64_t FileLength(FileHandle file) {
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file->handle, &size)) return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

bool FileClose(FileHandle file) {
  if (!file) return false;
  bool ok = !file->writable || allowed("close");
  // CloseHandle comes first in the condition so that it runs even after a refused step. The test
  // of ok then keeps the first recorded reason from being replaced.
  if (!CloseHandle(file->handle) && ok) {
    ok = false;
    if (file->writable) noteLastError("close");
  }
  release(file);
  return ok;
}

bool FileRemove(const char* path) {
  std::wstring wide = WidePath(path);
  return !wide.empty() && DeleteFileW(wide.c_str()) != 0;
}

bool FileExists(const char* path) {
  std::wstring wide = WidePath(path);
  return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FileReplace(const char* from, const char* to) {
  std::wstring source = WidePath(from);
  std::wstring target = WidePath(to);
  if (source.empty() || target.empty() || !allowed("rename")) return false;
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails rather than turning into a copy.
  if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    noteLastError("rename");
    return false;
  }
  return true;
}

bool FileSetTimes(FileHandle file, int64_t seconds) {
  if (!file || !allowed("set the times of")) return false;
  // The bounds keep the sum below from going negative and the product from passing INT64_MAX.
  if (seconds < -kSecondsFrom1601To1970 || seconds > INT64_MAX / kStepsPerSecond - kSecondsFrom1601To1970) {
    SetLastError(ERROR_INVALID_PARAMETER);
    noteLastError("set the times of");
    return false;
  }
  // For 0 seconds this gives 116444736000000000 steps, split into 0x019DB1DE high and 0xD53E8000
  // low.
  uint64_t steps = static_cast<uint64_t>(seconds + kSecondsFrom1601To1970) * kStepsPerSecond;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(steps);
  time.dwHighDateTime = static_cast<DWORD>(steps >> 32);
  if (!SetFileTime(file->handle, nullptr, &time, &time)) {
    noteLastError("set the times of");
    return false;
  }
  return true;
}

FileHandle FileCreateReplacement(const char* target) {
  if (!target || !*target) return nullptr;
  char* targetCopy = CopyText(target);
  if (!targetCopy) return nullptr;
  // Another save may hold a name, or a user's file may carry it: then the next serial.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char* name = MakeReplacementName(target, GetCurrentProcessId(), NextReplacementSerial());
    if (!name) break;
    // CREATE_NEW fails if the name exists, so testing for the name and claiming it are one step
    // and no other file is overwritten.
    HANDLE h = openHandle(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    if (h != INVALID_HANDLE_VALUE) {
      FileHandle file = wrap(h, true);
      if (!file) {
        // wrap has already closed the handle, so the empty file can be deleted.
        removeFile(name);
        std::free(name);
        break;
      }
      // The record now owns both strings, and release will free them.
      file->temporary = name;
      file->target = targetCopy;
      return file;
    }
    // Saved before free, which may change the last error, and put back below for noteLastError.
    DWORD error = GetLastError();
    std::free(name);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      SetLastError(error);
      noteLastError("create");
      break;
    }
  }
  std::free(targetCopy);
  return nullptr;
}

void FileAbandonReplacement(FileHandle file) {
  if (!file) return;
  // The handle was opened without delete sharing, so the file can be removed only after this.
  CloseHandle(file->handle);
  if (file->temporary) removeFile(file->temporary);
  release(file);
}

bool FileCommitReplacement(FileHandle file) {
  if (!file) return false;
  // A plain file has no target to move to. It is still closed, so the handle is used up on this
  // path too.
  if (!file->temporary) {
    FileClose(file);
    return false;
  }
  // The move is written through, but the data must be on the disk before the name points at it.
  bool flushed = allowed("flush");
  if (flushed && !FlushFileBuffers(file->handle)) {
    noteLastError("flush");
    flushed = false;
  }
  char* temporary = file->temporary;
  char* target = file->target;
  // Detached so that release, called inside FileClose, does not free the names still needed for
  // the move.
  file->temporary = file->target = nullptr;
  // FileClose stands first so that the handle is closed even after a failed flush. Either failure
  // skips the move, and the target keeps its old content.
  bool ok = FileClose(file) && flushed && FileReplace(temporary, target);
  if (!ok) removeFile(temporary);
  std::free(temporary);
  std::free(target);
  return ok;
}
