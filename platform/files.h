// File access by name. Paths are UTF-8 on every platform; any length works.
#pragma once
#include <cstddef>
#include <cstdint>

struct PlatformFile;
using FileHandle = PlatformFile*;

FileHandle FileOpenRead(const char* path);
// Creates the file, truncating an existing one. For a file a user keeps, write through a
// replacement (below) instead, so that a failed write cannot harm it.
FileHandle FileCreate(const char* path);
// Bytes actually read (short at the end of the file).
size_t FileRead(FileHandle file, void* buffer, size_t bytes);
// True when every byte was written.
bool FileWrite(FileHandle file, const void* buffer, size_t bytes);
bool FileSeek(FileHandle file, uint64_t offset);
uint64_t FileTell(FileHandle file);
uint64_t FileLength(FileHandle file);
// False when bytes written earlier could not be put out (a full disk shows here too).
bool FileClose(FileHandle file);
bool FileRemove(const char* path);
bool FileExists(const char* path);
// Moves `from` over `to`, replacing it in one step; a replaced file's attributes stay (Windows).
bool FileReplace(const char* from, const char* to);
// True when `path` names an existing file that this user may not write: read-only on Windows,
// refused by access(W_OK) on POSIX (so root may, as with cp). A save never replaces one.
// C linkage: ZAG5.DLL exports it for the viewer's Save As.
extern "C" bool FileIsProtected(const char* path);
// Sets the last-access and last-write times of an open file, in seconds since 1970.
bool FileSetTimes(FileHandle file, int64_t seconds);

// Writing a file whole or not at all. The bytes go into a new temporary file beside the
// target (same file system, so the move is one step), made exclusively under a name no other
// save uses ("photo.Z5.saving-<process>-<n>"). Committing flushes it to stable storage,
// closes it, moves it over the target and flushes the directory, so that after a crash the
// target is either the old file or the whole new one. Committing or abandoning ends the
// handle; on any failure the temporary file is removed and the target left as it was, but
// for a failed flush of the directory, which comes after the move (POSIX only).
// A protected target (FileIsProtected) is refused with the step "replace". A replaced file
// keeps its permissions: its POSIX mode, and owner and group where the saver may set them, or
// its Windows attributes. A symbolic link keeps pointing at the new file. A hard link to the
// old file keeps the old bytes, since the new file is a new one.
FileHandle FileCreateReplacement(const char* target);
bool FileCommitReplacement(FileHandle file);
void FileAbandonReplacement(FileHandle file);

// What the last failed file operation of this thread was doing and why, for messages:
// `step` is one of the texts below, `reason` the system's explanation.
struct FileFailure {
  // "replace" (a protected target), "create", "write", "flush", "close", "set the times of",
  // "rename", or null
  const char* step;
  char reason[160];
};
FileFailure LastFileFailure();
void ClearFileFailure();

// Test hook: makes the Nth write step from now fail as a full disk would (0 turns it off).
// Every write, flush, setting of times, close of a written file and move counts as one.
void FailNthFileWrite(long n);
