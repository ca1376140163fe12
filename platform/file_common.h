// Shared by both file implementations: the write-fault hook, the thread's last failure, the
// names of temporary files, and the steps of a replacement that each system does its own way.
#pragma once
#include "platform/files.h"

#include <cstddef>

// Counts a write step; false, with a full disk noted for `step`, when this one must fail.
bool AllowWriteStep(const char* step);
void NoteFileFailure(const char* step, const char* reason);
// "<target>.saving-<process>-<serial>" in memory from malloc, or null when there is none.
char* MakeReplacementName(const char* target, unsigned long process, unsigned long serial);
// A fresh serial for the next temporary name of this process.
unsigned long NextReplacementSerial();
// A copy from malloc, or null.
char* CopyText(const char* text);

// The names a replacement carries in its handle, both from malloc; null in a plain file.
struct ReplacementNames {
  char* temporary;
  char* target;
};
ReplacementNames* ReplacementNamesOf(FileHandle file);
unsigned long SystemProcessId();
// The file a save of `target` replaces, from malloc: where `target` is a symbolic link, the
// file it points to, so that the link stays. Null when there is no memory.
char* SystemResolveTarget(const char* target);
// Creates `name` for writing, exclusively. Where `model` exists its permissions (and owner,
// where that may be set) are the new file's before anything is written; else the usual ones.
// Null on failure, with `*taken` set when only the name was in use.
FileHandle SystemCreateTemporary(const char* name, const char* model, bool* taken);
// One read or write call: bytes read (0 at the end or on failure); false on a failure, noted.
size_t SystemReadSome(FileHandle file, void* buffer, size_t bytes);
bool SystemWriteSome(FileHandle file, const void* buffer, size_t bytes, size_t* put);
// Notes the system's own "disk full" failure for `step`.
void SystemNoteDiskFull(const char* step);
// Puts the written bytes on stable storage.
bool SystemFlush(FileHandle file);
// Makes a move in the directory of `path` last; true where there is nothing to do.
bool SystemFlushDirectoryOf(const char* path);
// Closes without counting a write step or noting a failure.
void SystemDiscard(FileHandle file);
