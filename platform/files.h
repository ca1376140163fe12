// File access by name. Paths are UTF-8 on every platform; any length works.
#pragma once
#include <cstddef>
#include <cstdint>

struct PlatformFile;
using FileHandle = PlatformFile*;

FileHandle FileOpenRead(const char* path);
// Creates the file, replacing an existing one.
FileHandle FileCreate(const char* path);
// Bytes actually read (short at the end of the file).
size_t FileRead(FileHandle file, void* buffer, size_t bytes);
// True when every byte was written.
bool FileWrite(FileHandle file, const void* buffer, size_t bytes);
bool FileSeek(FileHandle file, uint64_t offset);
uint64_t FileTell(FileHandle file);
uint64_t FileLength(FileHandle file);
void FileClose(FileHandle file);
bool FileRemove(const char* path);
bool FileExists(const char* path);
// Moves `from` over `to`, replacing it in one step.
bool FileReplace(const char* from, const char* to);
