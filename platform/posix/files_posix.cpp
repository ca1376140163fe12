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
  ReplacementNames names;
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

// strerror_r has two forms: GNU's returns the text (perhaps a static one instead of the
// buffer), POSIX's (emscripten's libc) fills the buffer and returns 0 or an error number.
[[maybe_unused]] const char* errorText(const char* text, const char* buffer) { return text ? text : buffer; }
[[maybe_unused]] const char* errorText(int failed, const char* buffer) { return failed || !buffer[0] ? "unknown error" : buffer; }

void noteErrno(const char* step) {
  char buffer[160] = {};
  NoteFileFailure(step, errorText(strerror_r(errno, buffer, sizeof buffer), buffer));
}


FileHandle wrap(int fd, bool writable) {
  if (fd < 0) return nullptr;
  FileHandle h = static_cast<FileHandle>(std::malloc(sizeof(PlatformFile)));
  if (!h) {
    close(fd);
    return nullptr;
  }
  *h = PlatformFile{fd, writable, {nullptr, nullptr}};
  return h;
}

void release(FileHandle file) {
  std::free(file->names.temporary);
  std::free(file->names.target);
  std::free(file);
}

// The directory part of `path`, from malloc: "." for a bare name, "/" at the root.
char* directoryOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  char* dir = slash ? CopyText(path) : CopyText(".");
  if (dir && slash) dir[slash == path ? 1 : slash - path] = 0;
  return dir;
}

// Where a symbolic link at `path` leads, joined to the link's directory when relative, from
// malloc; null when `path` is no link.
char* linkTarget(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return nullptr;
  size_t size = st.st_size > 0 ? size_t(st.st_size) + 1 : 4096;
  char* text = static_cast<char*>(std::malloc(size));
  if (!text) return nullptr;
  ssize_t length = readlink(path, text, size);
  if (length < 0 || size_t(length) >= size) {
    std::free(text);
    return nullptr;
  }
  text[length] = 0;
  if (text[0] == '/' || !std::strchr(path, '/')) return text;
  char* dir = directoryOf(path);
  size_t dirLength = dir ? std::strlen(dir) : 0;
  char* joined = dir ? static_cast<char*>(std::malloc(dirLength + size_t(length) + 2)) : nullptr;
  if (joined) {
    std::memcpy(joined, dir, dirLength);
    joined[dirLength] = '/';
    std::memcpy(joined + dirLength + 1, text, size_t(length) + 1);
  }
  std::free(dir);
  std::free(text);
  return joined;
}
}

void SystemNoteDiskFull(const char* step) {
  errno = ENOSPC;
  noteErrno(step);
}

ReplacementNames* ReplacementNamesOf(FileHandle file) { return &file->names; }

unsigned long SystemProcessId() { return (unsigned long)getpid(); }

char* SystemResolveTarget(const char* target) {
  char* path = CopyText(target);
  // A link to a link is followed as the system follows it, up to its own limit of steps.
  for (int step = 0; path && step < 40; ++step) {
    char* next = linkTarget(path);
    if (!next) break;
    std::free(path);
    path = next;
  }
  return path;
}

FileHandle SystemCreateTemporary(const char* name, const char* model, bool* taken) {
  struct stat old;
  bool replacing = stat(model, &old) == 0;
  // Private until the old file's permissions are set, so that no byte is ever readable wider.
  int fd = retry([&] { return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666); });
  if (fd < 0) {
    *taken = errno == EEXIST;
    if (!*taken) noteErrno("create");
    return nullptr;
  }
  if (replacing) {
    mode_t mode = old.st_mode & 0777;
    struct stat made;
    // Owner and group as the old file's where the saver may set them; a group that cannot be
    // kept gets no rights, since they would be another group's.
    if (fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid)) {
      if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, (uid_t)-1, old.st_gid) != 0) mode &= ~mode_t(0070);
    }
    if (fchmod(fd, mode) != 0) {
      noteErrno("create");
      close(fd);
      unlink(name);
      *taken = false;
      return nullptr;
    }
  }
  FileHandle file = wrap(fd, true);
  if (!file) unlink(name);
  *taken = false;
  return file;
}

bool SystemFlush(FileHandle file) {
  if (retry([&] { return fsync(file->fd); }) == 0) return true;
  noteErrno("flush");
  return false;
}

void SystemDiscard(FileHandle file) {
  close(file->fd);
  release(file);
}

// It comes after the move, so the fault hook leaves it alone: a failure here cannot give the
// old file back.
bool SystemFlushDirectoryOf(const char* path) {
  char* dir = directoryOf(path);
  if (!dir) return true;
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

size_t SystemReadSome(FileHandle file, void* buffer, size_t bytes) {
  ssize_t got = retry([&] { return read(file->fd, buffer, bytes); });
  return got < 0 ? 0 : size_t(got);
}

bool SystemWriteSome(FileHandle file, const void* buffer, size_t bytes, size_t* put) {
  ssize_t wrote = retry([&] { return write(file->fd, buffer, bytes); });
  if (wrote < 0) {
    noteErrno("write");
    return false;
  }
  *put = size_t(wrote);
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
  bool ok = !file->writable || AllowWriteStep("close");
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

bool FileIsProtected(const char* path) { return FileExists(path) && access(path, W_OK) != 0 && errno != ENOENT; }

bool FileReplace(const char* from, const char* to) {
  if (!from || !to || !AllowWriteStep("rename")) return false;
  if (std::rename(from, to) != 0) {
    noteErrno("rename");
    return false;
  }
  return true;
}

bool FileSetTimes(FileHandle file, int64_t seconds) {
  if (!file || !AllowWriteStep("set the times of")) return false;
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

