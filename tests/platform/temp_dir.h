// A fresh directory under the system's temporary directory for one test, removed with
// everything in it. Names cross into the platform layer as UTF-8 and are checked on disk
// through std::filesystem, which does its own conversion.
#pragma once
#include "tests/support/unique_dir.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>

inline std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

struct TempDir {
  std::filesystem::path path;

  TempDir() : path(MakeUniqueDir("zag5-platform")) {}
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Utf8(const std::string& relativeUtf8) const { return Utf8FromPath(path / PathFromUtf8(relativeUtf8)); }
};

// A file's last-write time in seconds since 1970, or -1.
inline int64_t LastWriteSeconds(const std::filesystem::path& path) {
#if defined(_WIN32) && !defined(_WIN64)
  // The 32-bit runtime's std::filesystem wraps times past 2038; its 64-bit stat does not.
  struct _stat64 status;
  if (_wstat64(path.c_str(), &status) != 0) return -1;
  return static_cast<int64_t>(status.st_mtime);
#else
  auto written = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path));
  return std::chrono::floor<std::chrono::seconds>(written).time_since_epoch().count();
#endif
}
