// bench/wasm_bench.mjs's measure of the library alone: whole loads and saves in memory of one
// file, timed in the build that compiles it (natively by the script, for WebAssembly by the
// wasm preset), so that both sides run the same code.
//   library_timer FILE.Z5 ROUNDS   prints the median decode and encode times in ms
#include "codec/zag5.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE.Z5 ROUNDS\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int rounds = std::max(1, std::atoi(argv[2]));
  MemoryHandle header = ReadHeaderRecordFromMemory(bytes.data(), bytes.size());
  if (!header) {
    std::fprintf(stderr, "%s: no ZAG5 file\n", argv[1]);
    return 1;
  }
  const HeaderRecord* h = static_cast<const HeaderRecord*>(BlockLock(header));
  SaveInfo save{};
  std::memcpy(save.blockType, h->blocks[0].blockType, 5);
  save.depth = h->depth;
  save.aspectX = h->aspectX;
  save.aspectY = h->aspectY;
  BlockUnlock(header);
  FreeHeaderRecord(header);

  std::vector<double> decodes, encodes;
  LoadInfo info;
  for (int i = 0; i < rounds; ++i) {
    double start = now();
    if (LoadPictureFromMemory(bytes.data(), bytes.size(), &info, kFlagSynchronous, nullptr) != kResultOk) return 1;
    decodes.push_back(now() - start);
    FreeGlobalBlock(info.comment);
    if (i + 1 < rounds) FreeGlobalBlock(info.picture);
  }
  save.picture = info.picture;
  for (int i = 0; i < rounds; ++i) {
    MemoryHandle image;
    size_t length;
    double start = now();
    if (SavePictureToMemory(nullptr, &save, kFlagSynchronous, nullptr, &image, &length) != kResultOk) return 1;
    encodes.push_back(now() - start);
    FreeGlobalBlock(image);
  }
  FreeGlobalBlock(info.picture);
  std::printf("%.3f %.3f\n", median(decodes), median(encodes));
  return 0;
}
