// Plain descriptors rather than stdio: a buffered stream writes its tail only when it is
// closed, where a full disk would go unnoticed, and keeps the bytes the system refused.
#include "platform/file_common.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct PlatformFile {
  int fd;
  bool writable;
  char* temporary;   // a replacement's own name, else null
  char* target;      // the name it replaces
};

namespace {
// Tries again when a signal interrupts a call.
template <typename Call>
auto retry(Call call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

void noteErrno(const char* step) {
  char buffer[160] = {};
  // The GNU form may return a static text instead of filling the buffer.
  const char* text = strerror_r(errno, buffer, sizeof buffer);
  NoteFileFailure(step, text ? text : buffer);
}

// A write step that the fault hook may turn into a full disk.
bool allowed(const char* step) {
  if (CountFileWriteStep()) return true;
  errno = ENOSPC;
  noteErrno(step);
  return false;
}

FileHandle wrap(int fd, bool writable) {
  if (fd < 0) return nullptr;
  FileHandle h = static_cast<FileHandle>(std::malloc(sizeof(PlatformFile)));
  if (!h) {
    close(fd);
    return nullptr;
  }
  *h = PlatformFile{fd, writable, nullptr, nullptr};
  return h;
}

void release(FileHandle file) {
  std::free(file->temporary);
  std::free(file->target);
  std::free(file);
}

// The directory that holds `path`, so that a rename in it lasts. It comes after the move, so
// the fault hook leaves it alone: a failure here cannot give the old file back.
bool flushDirectoryOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  char* dir = slash ? CopyText(path) : CopyText(".");
  if (!dir) return true;
  if (slash) dir[slash == path ? 1 : slash - path] = 0;
  int fd = retry([&] { return open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  std::free(dir);
  // A directory that cannot be opened for reading cannot be flushed; the rename stands.
  if (fd < 0) return true;
  // Some file systems cannot flush a directory and say so with EINVAL.
  bool ok = retry([&] { return fsync(fd); }) == 0 || errno == EINVAL;
  if (!ok) noteErrno("flush");
  close(fd);
  return ok;
}
}

FileHandle FileOpenRead(const char* path) {
  if (!path) return nullptr;
  return wrap(retry([&] { return open(path, O_RDONLY | O_CLOEXEC); }), false);
}

FileHandle FileCreate(const char* path) {
  if (!path) return nullptr;
  FileHandle file = wrap(retry([&] { return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }), true);
  if (!file) noteErrno("create");
  return file;
}

size_t FileRead(FileHandle file, void* buffer, size_t bytes) {
  if (!file || !buffer) return 0;
  size_t total = 0;
  while (total < bytes) {
    ssize_t got = retry([&] { return read(file->fd, static_cast<char*>(buffer) + total, bytes - total); });
    if (got <= 0) break;
    total += size_t(got);
  }
  return total;
}

bool FileWrite(FileHandle file, const void* buffer, size_t bytes) {
  if (!file || (!buffer && bytes)) return false;
  if (!allowed("write")) return false;
  size_t total = 0;
  while (total < bytes) {
    ssize_t put = retry([&] { return write(file->fd, static_cast<const char*>(buffer) + total, bytes - total); });
    if (put < 0) {
      noteErrno("write");
      return false;
    }
    // The system took nothing and said nothing: no more room.
    if (put == 0) {
      errno = ENOSPC;
      noteErrno("write");
      return false;
    }
    total += size_t(put);
  }
  return true;
}

bool FileSeek(FileHandle file, uint64_t offset) {
  return file && offset <= uint64_t(INT64_MAX) && lseek(file->fd, off_t(offset), SEEK_SET) >= 0;
}

uint64_t FileTell(FileHandle file) {
  if (!file) return 0;
  off_t pos = lseek(file->fd, 0, SEEK_CUR);
  return pos < 0 ? 0 : uint64_t(pos);
}

uint64_t FileLength(FileHandle file) {
  struct stat st;
  if (!file || fstat(file->fd, &st) != 0) return 0;
  return uint64_t(st.st_size);
}

bool FileClose(FileHandle file) {
  if (!file) return false;
  bool ok = !file->writable || allowed("close");
  // The descriptor is gone after close even when it fails, so it is never retried.
  if (close(file->fd) != 0 && ok) {
    ok = false;
    if (file->writable) noteErrno("close");
  }
  release(file);
  return ok;
}

bool FileRemove(const char* path) { return path && unlink(path) == 0; }

bool FileExists(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

bool FileReplace(const char* from, const char* to) {
  if (!from || !to || !allowed("rename")) return false;
  if (std::rename(from, to) != 0) {
    noteErrno("rename");
    return false;
  }
  return true;
}

bool FileSetTimes(FileHandle file, int64_t seconds) {
  if (!file || !allowed("set the times of")) return false;
  timespec times[2];
  times[0].tv_sec = time_t(seconds);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (futimens(file->fd, times) != 0) {
    noteErrno("set the times of");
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
    char* name = MakeReplacementName(target, (unsigned long)getpid(), NextReplacementSerial());
    if (!name) break;
    int fd = retry([&] { return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd >= 0) {
      FileHandle file = wrap(fd, true);
      if (!file) {
        unlink(name);
        std::free(name);
        break;
      }
      file->temporary = name;
      file->target = targetCopy;
      return file;
    }
    int error = errno;
    std::free(name);
    if (error != EEXIST) {
      errno = error;
      noteErrno("create");
      break;
    }
  }
  std::free(targetCopy);
  return nullptr;
}

void FileAbandonReplacement(FileHandle file) {
  if (!file) return;
  close(file->fd);
  if (file->temporary) unlink(file->temporary);
  release(file);
}

bool FileCommitReplacement(FileHandle file) {
  if (!file) return false;
  if (!file->temporary) {
    FileClose(file);
    return false;
  }
  bool flushed = allowed("flush");
  if (flushed && retry([&] { return fsync(file->fd); }) != 0) {
    noteErrno("flush");
    flushed = false;
  }
  char* temporary = file->temporary;
  char* target = file->target;
  file->temporary = file->target = nullptr;
  bool ok = FileClose(file) && flushed && FileReplace(temporary, target);
  if (!ok) unlink(temporary);
  ok = ok && flushDirectoryOf(target);
  std::free(temporary);
  std::free(target);
  return ok;
}
