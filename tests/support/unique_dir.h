// A directory that belongs to one test process alone: made exclusively under the system's
// temporary directory, so two tests started in the same instant can never share it.
#pragma once
#include <atomic>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

// A new, empty directory named `stem-<random>-<serial>`; a name that already exists is never
// taken over, another one is drawn instead.
inline std::filesystem::path MakeUniqueDir(const std::string& stem) {
  static std::atomic<unsigned> serial{0};
  static std::random_device random;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / (stem + "-" + std::to_string(random()) + "-" + std::to_string(serial++));
    std::error_code error;
    // create_directory reports false, not an error, for a name that exists already.
    if (std::filesystem::create_directory(candidate, error)) return candidate;
  }
  throw std::runtime_error("no temporary directory of our own could be made under " + base.string());
}
