/*
 * Carves one allocated block into the tables and row areas of a run. CreateWorkBuffers plans the
 * offsets for the mode and width, allocates and locks the work block and the colour cache, then
 * has PlaceWorkBuffer turn the offsets into context pointers. Offsets count from an aligned base
 * inside the block, so the plan holds wherever the block lies. The context's mode and width must
 * be set first.
 */
#include "codec/work_buffer.h"

#include "codec/blocks/arith_coder.h"
#include "codec/blocks/sf_codes.h"
#include "codec/blocks/ss_encoder_row.h"
#include "codec/blocks/ss_model.h"
#include "codec/blocks/zero_runs.h"
#include "codec/rows.h"

#include <cstdint>

namespace {
constexpr size_t kBaseAlignment = alignof(ZeroRunTables);
// A stretch read from the last column reaches kFlatStretchReach - 1 elements past it; the guards
// cover the first of these and the slack the rest.
constexpr size_t kRowAreaSlack = kFlatStretchReach - 1 - kRowGuardAfter;
static_assert(sf::kSfBucketCount * sf::kSfBucketEntries * sizeof(PixelWord) == kColourCacheBytes, "Z5SF's cache fills the block");
static_assert(kSsBucketCount * kSsBucketEntries * sizeof(PixelWord) == kColourCacheBytes, "Z5SS's cache fills the block");
static_assert(ss::kTallyWords * sizeof(uint32_t) <= kSplitTableEntries * sizeof(uint16_t),
              "the counting pass's tallies fit where the split table will be");

constexpr size_t alignUp(size_t n, size_t alignment) { return (n + alignment - 1) / alignment * alignment; }

// Places one after another, each aligned as asked.
struct Planner {
  size_t end = 0;
  // The slack counts towards the end, so the next place cannot begin inside it. With end at 70,
  // take(100, 16, 12) gives offset 80 and moves end to 192.
  WorkPlace take(size_t bytes, size_t alignment, size_t slack = 0) {
    WorkPlace place{alignUp(end, alignment), bytes, slack};
    end = place.offset + bytes + slack;
    return place;
  }
};

template <typename T>
T* at(uint8_t* base, const WorkPlace& place) {
  // A place of no bytes gives null rather than the address of whatever lies next.
  return place.bytes ? reinterpret_cast<T*>(base + place.offset) : nullptr;
}
}

WorkLayout PlanWorkBuffer(CodecMode mode, int32_t width) {
  bool save = mode == kModeSave;
  size_t slots = static_cast<size_t>(width) + kRowGuardBefore + kRowGuardAfter;
  Planner p;
  WorkLayout layout{};
  layout.zeroCounts = p.take(save ? kContextCount * sizeof(uint32_t) : 0, alignof(uint32_t));
  layout.oneCounts = p.take(save ? kContextCount * sizeof(uint32_t) : 0, alignof(uint32_t));
  layout.zeroProbabilities = p.take(kContextCount * sizeof(uint16_t), alignof(uint16_t));
  // Aligned for 32-bit values, though its entries have 16, because the tallies of a save share
  // this place.
  layout.splitTable = p.take(kSplitTableEntries * sizeof(uint16_t), alignof(uint32_t));
  layout.chainQueue = p.take(save ? sf::kQueueCapacity : 0, 1);
  layout.zeroRuns = p.take(sizeof(ZeroRunTables), alignof(ZeroRunTables));
  layout.flagArea = p.take(4 * slots, 16, kRowAreaSlack);
  layout.neighbourArea = p.take(4 * slots, 16, kRowAreaSlack);
  layout.pixelArea = p.take(4 * slots * sizeof(PixelWord), 16);
  // The spare bytes let PlaceWorkBuffer move the base up to a boundary without losing room at the
  // end.
  layout.bytes = p.end + kBaseAlignment - 1;
  return layout;
}

bool CreateWorkBuffers(CodecContext* ctx) {
  WorkLayout layout = PlanWorkBuffer(static_cast<CodecMode>(ctx->mode), ctx->width);
  ctx->workHandle = BlockAlloc(layout.bytes);
  // A block obtained before a failure stays in the context, where SaveFinish frees it.
  if (!ctx->workHandle) return false;
  ctx->cacheHandle = BlockAlloc(kColourCacheBytes);
  if (!ctx->cacheHandle) return false;
  ctx->work = static_cast<uint8_t*>(BlockLock(ctx->workHandle));
  ctx->colourCache = static_cast<PixelWord*>(BlockLock(ctx->cacheHandle));
  PlaceWorkBuffer(ctx, layout);
  return true;
}

void PlaceWorkBuffer(CodecContext* ctx, const WorkLayout& layout) {
  uintptr_t start = reinterpret_cast<uintptr_t>(ctx->work);
  // With 64-byte alignment, a block starting 16 bytes past a boundary has its base moved up by 48.
  uint8_t* base = ctx->work + (alignUp(start, kBaseAlignment) - start);
  ctx->ss.zeroCounts = at<uint32_t>(base, layout.zeroCounts);
  ctx->ss.oneCounts = at<uint32_t>(base, layout.oneCounts);
  ctx->ss.zeroProbabilities = at<uint16_t>(base, layout.zeroProbabilities);
  ctx->ss.splitTable = at<uint16_t>(base, layout.splitTable);
  ctx->ss.tallies = ctx->mode == kModeSave ? at<uint32_t>(base, layout.splitTable) : nullptr;
  ctx->sf.chainQueue = at<uint8_t>(base, layout.chainQueue);
  ctx->ss.zeroRuns = at<ZeroRunTables>(base, layout.zeroRuns);
  ctx->flagArea = at<uint8_t>(base, layout.flagArea);
  ctx->neighbourArea = at<uint8_t>(base, layout.neighbourArea);
  ctx->pixelArea = at<PixelWord>(base, layout.pixelArea);
}
