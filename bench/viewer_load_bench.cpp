// The viewer's load against a synchronous one: the same ZAG5 file, both with the viewer's
// progress callback drawing into its real main window, once with flags 0 (the driver pumping
// the viewer's messages between steps, as File > Open loads) and once with the synchronous flag.
//
//   viewer_load_bench.exe FILE.Z5 [ROUNDS]
// Prints the fastest of ROUNDS (5) loads of each kind and their ratio; exits with 1 when the
// pumped load costs more than 10 % above the synchronous one.
#include "app/main_window.h"
#include "app/progress.h"
#include "codec/zag5.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
double seconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// One whole load; false when it did not succeed.
bool timeLoad(const std::string& path, uint16_t flags, double* elapsed) {
  LoadInfo info{};
  double start = seconds();
  int16_t result = LoadPicture(path.c_str(), &info, flags, LoadCallBack);
  *elapsed = seconds() - start;
  FreeGlobalBlock(info.picture);
  FreeGlobalBlock(info.comment);
  return result == kResultOk;
}

std::string utf8(const wchar_t* text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  return out;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: core_load_bench FILE.Z5 [ROUNDS]\n");
    return 2;
  }
  std::string path = utf8(argv[1]);
  int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 5;
  if (!StartViewer(GetModuleHandleW(nullptr), nullptr, L"", SW_SHOWNORMAL)) {
    std::fprintf(stderr, "core_load_bench: the viewer did not start\n");
    return 1;
  }
  double pumped = 1e30, synchronous = 1e30;
  for (int round = 0; round < rounds; ++round) {
    // Alternating, so that a slow spell of the machine weighs on both kinds alike.
    double elapsed = 0;
    if (!timeLoad(path, 0, &elapsed)) {
      std::fprintf(stderr, "core_load_bench: %s did not load\n", path.c_str());
      return 1;
    }
    pumped = std::min(pumped, elapsed);
    if (!timeLoad(path, kFlagSynchronous, &elapsed)) return 1;
    synchronous = std::min(synchronous, elapsed);
  }
  double ratio = pumped / synchronous;
  std::printf("viewer load, flags 0, messages pumped: %8.1f ms\n", pumped * 1000);
  std::printf("same load, synchronous flag:           %8.1f ms\n", synchronous * 1000);
  std::printf("pumped / synchronous: %.3f (at most 1.10) %s\n", ratio, ratio <= 1.10 ? "ok" : "TOO SLOW");
  DestroyWindow(FindWindowW(kMainWindowClass, nullptr));
  RunMessageLoop();
  return ratio <= 1.10 ? 0 : 1;
}
