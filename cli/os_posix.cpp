/*
 * Answers the tool's questions to the system through POSIX calls, passing text on byte for byte.
 * The file functions report failure as false and leave the cause in errno, so LastSystemError has
 * to be called before another call changes it.
 */
#include "cli/os.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void PrepareConsole() {}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool EnvironmentText(const char* name, std::string* value) {
  const char* text = std::getenv(name);
  if (!text) return false;
  *value = text;
  return true;
}

// stat follows symbolic links, so a link to a directory counts as one; a path that cannot be
// examined does not.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The umask narrows the mode. An existing directory gives false, and missing parents are not
// created.
bool MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

// Device and inode together are the same for all hard links to a file and, since stat follows
// them, for symbolic links.
bool GetFileId(const std::string& path, FileId* id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *id = FileId{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  return true;
}

bool GetFileSize(const std::string& path, unsigned long long* size) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *size = static_cast<unsigned long long>(st.st_size);
  return true;
}

std::string LastSystemError() {
  char buffer[256] = {};
  // The GNU form may return a static text instead of filling the buffer.
  const char* text = strerror_r(errno, buffer, sizeof buffer);
  return text ? text : buffer;
}
