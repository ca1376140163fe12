#include "platform/files.h"

#include <cstdio>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

struct PlatformFile {
  FILE* stream;
};

namespace {
FileHandle wrap(FILE* f) {
  if (!f) return nullptr;
  FileHandle h = new (std::nothrow) PlatformFile{f};
  if (!h) std::fclose(f);
  return h;
}
}

FileHandle FileOpenRead(const char* path) { return path ? wrap(std::fopen(path, "rb")) : nullptr; }
FileHandle FileCreate(const char* path) { return path ? wrap(std::fopen(path, "wb")) : nullptr; }

size_t FileRead(FileHandle file, void* buffer, size_t bytes) {
  return file && bytes ? std::fread(buffer, 1, bytes, file->stream) : 0;
}

bool FileWrite(FileHandle file, const void* buffer, size_t bytes) {
  return file && std::fwrite(buffer, 1, bytes, file->stream) == bytes;
}

bool FileSeek(FileHandle file, uint64_t offset) {
  return file && fseeko(file->stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

uint64_t FileTell(FileHandle file) {
  if (!file) return 0;
  off_t pos = ftello(file->stream);
  return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

uint64_t FileLength(FileHandle file) {
  struct stat st;
  if (!file || fstat(fileno(file->stream), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

void FileClose(FileHandle file) {
  if (!file) return;
  std::fclose(file->stream);
  delete file;
}

bool FileRemove(const char* path) { return path && unlink(path) == 0; }

bool FileExists(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

bool FileReplace(const char* from, const char* to) { return from && to && std::rename(from, to) == 0; }
