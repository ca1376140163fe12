#include "codec/blocks/ss_decoder.h"

#include "codec/blocks/ss_decoder_row.h"

#include <atomic>

#if defined(ZAG5_AVX2_ROWS)
#include <cpuid.h>
#endif

void startSsDecoding(CodecContext* ctx) {
  startDecoder(ctx);
  ctx->ss.hitContext = kHitAfterExplicitContext;
  if (ctx->depth == 15) foldTable();
}

namespace {
template <LeafSearch S>
ZAG5_INLINE void decodeRowBy(CodecContext* ctx) {
  SearchingDecoder<S> coder;
  fetchCoderState(ctx, coder);
  decodeRowSteps(ctx, coder);
  storeCoderState(ctx, coder);
}

void decodeRowScalar(CodecContext* ctx) { decodeRowBy<LeafSearch::kScalar>(ctx); }
void decodeRowVector(CodecContext* ctx) { decodeRowBy<kBuiltLeafSearch>(ctx); }

#if defined(ZAG5_AVX2_ROWS)
// The whole row step built again for newer processors: every decision's bit scan becomes a
// leading-zero count, the leaf search takes four compares. Flattened, so that every helper
// is compiled into it for these processors and none leaks into the plain build.
__attribute__((target("avx2,popcnt,lzcnt,bmi,bmi2"), flatten)) void decodeRowAvx2(CodecContext* ctx) {
  decodeRowBy<LeafSearch::kAvx2>(ctx);
}

bool runsAvx2() {
  __builtin_cpu_init();
  // LZCNT is bit 5 of ECX in leaf 0x80000001; not every compiler names it for the builtin.
  unsigned eax, ebx, ecx = 0, edx;
  bool lzcnt = __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 5));
  return lzcnt && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
}
#endif

RowCoder rowsFor(SsRowPath path) {
  switch (path) {
    case SsRowPath::kScalar: return decodeRowScalar;
    case SsRowPath::kVector: return decodeRowVector;
    case SsRowPath::kAvx2:
#if defined(ZAG5_AVX2_ROWS)
      return runsAvx2() ? decodeRowAvx2 : nullptr;
#else
      return nullptr;
#endif
    case SsRowPath::kBest: break;
  }
  RowCoder avx2 = rowsFor(SsRowPath::kAvx2);
  return avx2 ? avx2 : decodeRowVector;
}

struct Selected {
  std::atomic<RowCoder> rows;
  std::atomic<SsRowPath> path;
};
Selected& selected() {
  static Selected s{rowsFor(SsRowPath::kBest), SsRowPath::kBest};
  return s;
}
}

bool selectSsRowPath(SsRowPath path) {
  RowCoder rows = rowsFor(path);
  if (!rows) return false;
  selected().rows = rows;
  selected().path = path;
  return true;
}

SsRowPath selectedSsRowPath() { return selected().path; }

void decodeSsRow(CodecContext* ctx) { selected().rows.load(std::memory_order_relaxed)(ctx); }
