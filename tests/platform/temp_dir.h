// A fresh directory under the system's temporary directory for one test, removed with
// everything in it. Names cross into the platform layer as UTF-8 and are checked on disk
// through std::filesystem, which does its own conversion.
#pragma once
#include "tests/support/unique_dir.h"

#include <filesystem>
#include <string>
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
