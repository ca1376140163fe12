// The work buffer's layout: no two places share a byte, each is aligned for what it holds,
// the readers' slack lies inside the buffer, and a run's pointers land on their places.
#include "codec/work_buffer.h"

#include "codec/blocks/zero_runs.h"
#include "codec/rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {
// The name goes with the place so that a failed overlap check can still say which two places
// collide after sorting has changed their order.
struct Named {
  const char* name;
  WorkPlace place;
};

// Only places listed here take part in the overlap check, so a place added to WorkLayout needs an
// entry here as well.
std::vector<Named> placesOf(const WorkLayout& l) {
  return {{"zeroCounts", l.zeroCounts}, {"oneCounts", l.oneCounts},       {"zeroProbabilities", l.zeroProbabilities},
          {"splitTable", l.splitTable}, {"chainQueue", l.chainQueue},     {"zeroRuns", l.zeroRuns},
          {"flagArea", l.flagArea},     {"neighbourArea", l.neighbourArea}, {"pixelArea", l.pixelArea}};
}

TEST(WorkBuffer, PlacesNeverOverlapAndFitWithTheirSlack) {
  for (CodecMode mode : {kModeLoad, kModeSave})
    for (int32_t width : {0, 1, 3, 17, 640, 65535}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", width " + std::to_string(width));
      WorkLayout layout = PlanWorkBuffer(mode, width);
      std::vector<Named> places = placesOf(layout);
      // In offset order it is enough to compare neighbours: if each place with its slack ends at
      // or before the next one's start, no two can meet.
      std::sort(places.begin(), places.end(), [](const Named& a, const Named& b) { return a.place.offset < b.place.offset; });
      for (size_t i = 0; i + 1 < places.size(); ++i)
        EXPECT_LE(places[i].place.offset + places[i].place.bytes + places[i].place.slack, places[i + 1].place.offset)
            << places[i].name << " runs into " << places[i + 1].name;
      const WorkPlace& last = places.back().place;
      // The base is moved up to 64 bytes on; the buffer must hold the last place even then.
      EXPECT_LE(last.offset + last.bytes + last.slack + alignof(ZeroRunTables) - 1, layout.bytes);

      // The row areas hold the guards as well as the columns, so width 0 still gives them
      // kRowGuardBefore + kRowGuardAfter slots.
      size_t slots = size_t(width) + kRowGuardBefore + kRowGuardAfter;
      EXPECT_EQ(layout.flagArea.bytes, 4 * slots);
      EXPECT_EQ(layout.neighbourArea.bytes, 4 * slots);
      EXPECT_EQ(layout.pixelArea.bytes, 4 * slots * sizeof(PixelWord));
      // A flat stretch reads 16 bytes from the last column of a row: 15 past it.
      for (const WorkPlace& area : {layout.flagArea, layout.neighbourArea})
        EXPECT_GE(size_t(kRowGuardAfter) + area.slack, 15u);
      EXPECT_EQ(layout.zeroRuns.offset % alignof(ZeroRunTables), 0u);
      EXPECT_EQ(layout.zeroRuns.bytes, sizeof(ZeroRunTables));
      EXPECT_EQ(layout.pixelArea.offset % alignof(PixelWord), 0u);
      // Counters, tallies and the chain queue are the save's alone.
      bool save = mode == kModeSave;
      // The comparison works both ways: a save must have bytes here, and a load must have none.
      EXPECT_EQ(layout.zeroCounts.bytes != 0, save);
      EXPECT_EQ(layout.oneCounts.bytes != 0, save);
      EXPECT_EQ(layout.chainQueue.bytes != 0, save);
    }
}

TEST(WorkBuffer, ContextPointersLandOnTheirPlacesWhateverTheBlockAlignment) {
  WorkLayout layout = PlanWorkBuffer(kModeSave, 33);
  // The 64 spare bytes cover the largest shift, 56, so ctx.work + layout.bytes stays inside memory
  // for each start tried.
  std::vector<uint8_t> memory(layout.bytes + 64);
  for (size_t shift = 0; shift < 64; shift += 8) {
    CodecContext ctx{};
    ctx.mode = kModeSave;
    ctx.work = memory.data() + shift;
    PlaceWorkBuffer(&ctx, layout);
    // The context does not hand out the aligned base, so it is worked back from zeroRuns. The
    // checks below measure the other pointers from this same base, which shows up a place that was
    // set from the unaligned start.
    uint8_t* base = reinterpret_cast<uint8_t*>(ctx.ss.zeroRuns) - layout.zeroRuns.offset;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx.ss.zeroRuns) % alignof(ZeroRunTables), 0u);
    EXPECT_GE(base, ctx.work);
    EXPECT_LE(base + layout.pixelArea.offset + layout.pixelArea.bytes, ctx.work + layout.bytes);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx.ss.zeroCounts), base + layout.zeroCounts.offset);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx.ss.splitTable), base + layout.splitTable.offset);
    // In a save, tallies and splitTable are two views of one place, so writing through one changes
    // what the other reads.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx.ss.tallies), base + layout.splitTable.offset);
    EXPECT_EQ(ctx.sf.chainQueue, base + layout.chainQueue.offset);
    EXPECT_EQ(ctx.flagArea, base + layout.flagArea.offset);
    EXPECT_EQ(ctx.neighbourArea, base + layout.neighbourArea.offset);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx.pixelArea), base + layout.pixelArea.offset);
  }
  // A load has no bytes for the counters or the queue, so their pointers must be null and not
  // point into a neighbouring place. The memory is still the size of the save layout for the same
  // width.
  CodecContext load{};
  load.mode = kModeLoad;
  load.work = memory.data();
  PlaceWorkBuffer(&load, PlanWorkBuffer(kModeLoad, 33));
  EXPECT_EQ(load.ss.zeroCounts, nullptr);
  EXPECT_EQ(load.ss.tallies, nullptr);
  EXPECT_EQ(load.sf.chainQueue, nullptr);
}
}  // namespace
