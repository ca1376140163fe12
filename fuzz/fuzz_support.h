// Shared by the fuzz targets: a scratch file on a memory-backed file system, and a check that
// stops the run the moment an invariant breaks, so the fuzzer keeps the input that broke it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <unistd.h>

namespace fuzz {

// One path per process and purpose, on /dev/shm when there is one: the library reads files
// by name, and a memory-backed file keeps that cheap.
inline std::string ScratchPath(const char* purpose, const char* extension) {
  const char* dir = "/dev/shm";
  if (access(dir, W_OK) != 0) {
    dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
  }
#ifdef __EMSCRIPTEN__
  // Every WebAssembly process has the same pid; a random number tells them apart.
  std::string process = std::to_string(std::random_device{}());
#else
  std::string process = std::to_string(getpid());
#endif
  return std::string(dir) + "/zag5-fuzz-" + process + "-" + purpose + extension;
}

inline void WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// Removes the scratch file when the process ends, however many inputs it ran.
struct ScratchFile {
  std::string path;
  ScratchFile(const char* purpose, const char* extension) : path(ScratchPath(purpose, extension)) {}
  ~ScratchFile() { std::remove(path.c_str()); }
};

#define FUZZ_REQUIRE(condition)                                                                 \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);   \
      std::abort();                                                                             \
    }                                                                                           \
  } while (0)

}  // namespace fuzz
