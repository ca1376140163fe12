// A file its user may not write, as each system says it: the read-only attribute on Windows,
// mode 0444 on POSIX. Root may write any file (as with cp), so on POSIX the refusal is tried
// as the ordinary user 65534 when the test runs as root, as CI does.
#pragma once
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Makes `path` read-only; on POSIX its folder is opened to every user, so that 65534 reaches it.
inline bool MakeProtected(const std::string& path) {
#ifdef _WIN32
  std::filesystem::path file = std::filesystem::u8path(path);
  return SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY) != 0;
#else
  std::error_code ignored;
  std::filesystem::permissions(std::filesystem::path(path).parent_path(), std::filesystem::perms::all,
                               std::filesystem::perm_options::add, ignored);
  return chmod(path.c_str(), 0444) == 0;
#endif
}

// Runs `body` as a user who may not write a protected file and returns its result (0 to 255).
// POSIX: in a child process, as user 65534 with no groups when this runs as root.
template <typename Body>
int AsOrdinaryUser(Body body) {
#ifdef _WIN32
  return body();
#else
  pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
      _exit(99);
    _exit(body());
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
#endif
}
