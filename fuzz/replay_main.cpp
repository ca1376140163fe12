// Runs a fuzz target over saved inputs without the fuzzing engine: every file in every
// directory given (and every file given by name), in name order. Missing directories are
// passed over, so an optional set of regression inputs may be named.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#ifdef __EMSCRIPTEN__
#include <malloc.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    fs::path p(argv[i]);
    std::error_code error;
    if (fs::is_directory(p, error)) {
      for (const auto& entry : fs::recursive_directory_iterator(p))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else if (fs::is_regular_file(p, error)) {
      inputs.push_back(p);
    }
  }
  std::sort(inputs.begin(), inputs.end());
#ifdef __EMSCRIPTEN__
  size_t heapAfterFirst = 0;
#endif
  for (size_t i = 0; i < inputs.size(); ++i) {
    {
      std::ifstream in(inputs[i], std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
#ifdef __EMSCRIPTEN__
    // No leak checker runs under WebAssembly: every input must leave the heap as the first
    // left it (which also made the targets' one-time state).
    size_t heap = static_cast<size_t>(mallinfo().uordblks);
    if (i == 0) heapAfterFirst = heap;
    if (heap != heapAfterFirst) {
      std::fprintf(stderr, "%s: %zu bytes of heap in use after it, %zu after the first input\n",
                   inputs[i].c_str(), heap, heapAfterFirst);
      return 1;
    }
#endif
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  // Replaying nothing would check nothing.
  return inputs.empty() ? 1 : 0;
}
