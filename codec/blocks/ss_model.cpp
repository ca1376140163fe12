#include "codec/blocks/ss_model.h"

#include <cstring>
#include <mutex>

void moveToFront(PixelWord* bucket, unsigned i) {
  PixelWord colour = bucket[i];
  bucket[i] = bucket[i / 2];
  bucket[i / 2] = bucket[0];
  bucket[0] = colour;
}

void pushFront(PixelWord* bucket, PixelWord colour) {
  std::memmove(bucket + 1, bucket, kLastCacheIndex * sizeof(PixelWord));
  bucket[0] = colour;
}

int foldDecode(int p, int t, int max) {
  int reach = p < max - p ? p : max - p;
  if (t <= 2 * reach) return t & 1 ? p + (t + 1) / 2 : p - t / 2;
  return p < (max + 1) / 2 ? t : max - t;
}

int foldEncode(int p, int v, int max) {
  int reach = p < max - p ? p : max - p;
  int d = v - p;
  int distance = d < 0 ? -d : d;
  if (distance <= reach) return d > 0 ? 2 * d - 1 : -2 * d;
  return reach + distance;
}

namespace {
FoldRow gFoldTable[32];
std::once_flag gFoldTableBuilt;

void buildFoldTable() {
  for (int p = 0; p < 32; ++p)
    for (int t = 0; t < 32; ++t) gFoldTable[p][t] = int16_t(foldDecode(p, t, kDepth15.max));
}
}

const FoldRow* foldTable() {
  std::call_once(gFoldTableBuilt, buildFoldTable);
  return gFoldTable;
}
