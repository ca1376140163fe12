/*
 * Fills the 15-bit fold table on first use; call_once makes concurrent first callers wait until it
 * is complete.
 */
#include "codec/blocks/ss_model.h"

#include <mutex>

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
