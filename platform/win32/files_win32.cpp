/*
 * Carries out file reading, writing, positioning and timestamps over Win32 handles, with the
 * Windows half of replacing a file whole. Paths go through WidePath, and an empty result is
 * refused before it reaches the system. A handle made by wrap owns the system handle and both
 * replacement names until FileClose or SystemDiscard closes it and calls release. Failed write
 * steps are worded by noteLastError, which reads the thread's last error and so has to run before
 * another call changes it.
 */
#include "platform/file_common.h"
#include "platform/files.h"
#include "platform/win32/utf16.h"

#include <windows.h>

#include <cstdlib>

struct PlatformFile {
  HANDLE handle;
  bool writable;
  ReplacementNames names;
};

namespace {
// 1 GiB fits a DWORD, so a larger size_t request is cut to this instead of losing its high bits in
// the cast.
constexpr DWORD kMaxChunk = 0x40000000;
// FILETIME counts 100 ns steps from 1601-01-01; this many seconds lie between 1601 and 1970.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr int64_t kStepsPerSecond = 10000000LL;

void noteLastError(const char* step) {
  // Read first, because the formatting calls below can overwrite it.
  DWORD code = GetLastError();
  wchar_t wide[160] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, wide,
                                sizeof wide / sizeof wide[0], nullptr);
  while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' || wide[length - 1] == L'.')) --length;
  char text[160] = {};
  // With an explicit length no terminator is written, so one byte of the zeroed buffer is held
  // back for it. A message that needs more than 159 bytes fails here, and the number is reported
  // instead.
  if (length == 0 || !WideCharToMultiByte(CP_UTF8, 0, wide, int(length), text, sizeof text - 1, nullptr, nullptr))
    wsprintfA(text, "system error %lu", code);
  NoteFileFailure(step, text);
}


// Takes over h: when memory runs out it is closed here, so the caller has nothing left to close.
FileHandle wrap(HANDLE h, bool writable) {
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  FileHandle file = static_cast<FileHandle>(std::malloc(sizeof(PlatformFile)));
  if (!file) {
    CloseHandle(h);
    return nullptr;
  }
  *file = PlatformFile{h, writable, {nullptr, nullptr}};
  return file;
}

HANDLE openHandle(const char* path, DWORD access, DWORD share, DWORD disposition) {
  std::wstring wide = WidePath(path);
  if (wide.empty()) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Frees memory only; the system handle must be closed before this, since its value is lost with
// the struct.
void release(FileHandle file) {
  std::free(file->names.temporary);
  std::free(file->names.target);
  std::free(file);
}

DWORD attributesOf(const std::wstring& path) {
  return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
}

bool isFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}

void SystemNoteDiskFull(const char* step) {
  // Sets the code that noteLastError reads, so the note carries the system's own words for a full
  // disk.
  SetLastError(ERROR_DISK_FULL);
  noteLastError(step);
}

ReplacementNames* ReplacementNamesOf(FileHandle file) { return &file->names; }

unsigned long SystemProcessId() { return GetCurrentProcessId(); }

// A copy, because the replacement code keeps the name in the handle and frees it later.
char* SystemResolveTarget(const char* target) { return CopyText(target); }

// The attributes come with the move (FileReplace); the file itself is new and the user's.
FileHandle SystemCreateTemporary(const char* name, const char*, bool* taken) {
  // CREATE_NEW fails where the name exists, so a file already there is not overwritten; taken then
  // sends FileCreateReplacement on to the next serial.
  HANDLE h = openHandle(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    *taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    if (!*taken) noteLastError("create");
    return nullptr;
  }
  FileHandle file = wrap(h, true);
  // wrap has closed the handle by now. While it was open the delete would fail, as the file is not
  // shared for deletion.
  if (!file) FileRemove(name);
  *taken = false;
  return file;
}

bool SystemFlush(FileHandle file) {
  if (FlushFileBuffers(file->handle)) return true;
  noteLastError("flush");
  return false;
}

// The move is written through.
bool SystemFlushDirectoryOf(const char*) { return true; }

void SystemDiscard(FileHandle file) {
  CloseHandle(file->handle);
  release(file);
}

FileHandle FileOpenRead(const char* path) {
  return wrap(openHandle(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), false);
}

FileHandle FileCreate(const char* path) {
  // CREATE_ALWAYS empties an existing file at once, unlike the replacement path, which leaves the
  // old contents until the commit.
  FileHandle file = wrap(openHandle(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), true);
  if (!file) noteLastError("create");
  return file;
}

// ReadFile and WriteFile take 32-bit counts; the callers go on with the rest.
size_t SystemReadSome(FileHandle file, void* buffer, size_t bytes) {
  DWORD got = 0;
  DWORD want = bytes < kMaxChunk ? static_cast<DWORD>(bytes) : kMaxChunk;
  // A failed read gives 0, the same as the end of the file.
  return ReadFile(file->handle, buffer, want, &got, nullptr) ? got : 0;
}

bool SystemWriteSome(FileHandle file, const void* buffer, size_t bytes, size_t* put) {
  DWORD wrote = 0;
  DWORD want = bytes < kMaxChunk ? static_cast<DWORD>(bytes) : kMaxChunk;
  if (!WriteFile(file->handle, buffer, want, &wrote, nullptr)) {
    noteLastError("write");
    return false;
  }
  *put = wrote;
  return true;
}

bool FileSeek(FileHandle file, uint64_t offset) {
  // LONGLONG is signed, so an offset above INT64_MAX would turn negative.
  if (!file || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file->handle, to, nullptr, FILE_BEGIN) != 0;
}

uint64_t FileTell(FileHandle file) {
  if (!file) return 0;
  LARGE_INTEGER zero{}, pos{};
  // A move of zero from the current position changes nothing and reports where it stands.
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
  // A refused step only makes the result false: the handle is still closed and freed below. Once
  // ok is false, a failing CloseHandle adds no second note.
  bool ok = !file->writable || AllowWriteStep("close");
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

bool FileIsProtected(const char* path) {
  DWORD attributes = attributesOf(WidePath(path));
  // A missing path or a directory counts as not protected, even if the directory has the read-only
  // bit.
  return isFile(attributes) && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool FileReplace(const char* from, const char* to) {
  std::wstring source = WidePath(from);
  std::wstring target = WidePath(to);
  if (source.empty() || target.empty() || !AllowWriteStep("rename")) return false;
  DWORD kept = attributesOf(target);
  if (isFile(kept)) {
    // The new file takes the old one's attributes before the move: ReplaceFileW keeps them on
    // Windows, but Wine's does not.
    DWORD settable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    // Only the listed bits carry over. A hidden file with 0x22 gives 0x22 again, and a plain 0x80
    // gives 0x20.
    SetFileAttributesW(source.c_str(), (kept & settable) | FILE_ATTRIBUTE_ARCHIVE);
    // Replacing keeps the rest of the old file's own: its security and creation time.
    if (ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
      return true;
    // Kept because the attribute queries below can change the last error; it is put back before
    // the note is made.
    DWORD error = GetLastError();
    // Where the replaced file is gone or renamed, no move may follow: it would lose it.
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 || !isFile(attributesOf(target)) || !isFile(attributesOf(source))) {
      SetLastError(error);
      noteLastError("rename");
      return false;
    }
    // A file system without the call: a plain move, which takes the attributes set above.
  }
  // Also the direct way when the target does not exist yet. The write-through flag holds the
  // return until the move is on the disk, which SystemFlushDirectoryOf relies on.
  if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    noteLastError("rename");
    return false;
  }
  return true;
}

bool FileSetTimes(FileHandle file, int64_t seconds) {
  if (!file || !AllowWriteStep("set the times of")) return false;
  // Checked before the arithmetic: below the lower bound the sum would be negative, above the
  // upper one the product would pass INT64_MAX.
  if (seconds < -kSecondsFrom1601To1970 || seconds > INT64_MAX / kStepsPerSecond - kSecondsFrom1601To1970) {
    SetLastError(ERROR_INVALID_PARAMETER);
    noteLastError("set the times of");
    return false;
  }
  // For 0 seconds, the start of 1970, this gives 116444736000000000 steps.
  uint64_t steps = static_cast<uint64_t>(seconds + kSecondsFrom1601To1970) * kStepsPerSecond;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(steps);
  time.dwHighDateTime = static_cast<DWORD>(steps >> 32);
  // The null leaves the creation time alone; last access and last write get the same value.
  if (!SetFileTime(file->handle, nullptr, &time, &time)) {
    noteLastError("set the times of");
    return false;
  }
  return true;
}

