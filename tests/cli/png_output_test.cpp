// The PNG writer's striped image data and how -j shares threads between files.
#include "cli/jobs.h"
#include "tests/cli/z5_runner.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#ifdef ZAG5_CLI_PNG
#include "cli/png_stripes.h"
#include "tests/cli/picture_fixtures.h"

#include <zlib.h>

#include <cstdlib>
#endif

namespace {
// Each list has one entry per worker, and there are as many workers as the smaller of threads and
// files: 4 threads and 10 files give four workers of one thread. With 8 threads and 3 files, each
// worker gets 2 and the first two take the 2 left over.
TEST(ThreadShare, ThreadsGoToFilesFirstAndTheRestIsSpreadOverThem) {
  struct Case {
    unsigned threads;
    size_t files;
    std::vector<unsigned> shares;
  };
  const Case cases[] = {
      {8, 1, {8}}, {8, 3, {3, 3, 2}}, {4, 10, {1, 1, 1, 1}}, {5, 5, {1, 1, 1, 1, 1}}, {1, 1, {1}}};
  for (const Case& c : cases) {
    std::vector<unsigned> shares;
    unsigned total = 0;
    for (unsigned w = 0; w < c.shares.size(); ++w) {
      shares.push_back(ThreadShare(c.threads, c.files, w));
      total += shares.back();
    }
    EXPECT_EQ(shares, c.shares) << c.threads << " threads, " << c.files << " files";
    // The shares have to use up the thread count exactly, with none idle and none handed out
    // twice.
    EXPECT_EQ(total, c.threads);
  }
}

TEST(RunFileJobs, EveryFileRunsOnceWithItsShareAndFailuresAreCounted) {
  // The jobs run on several threads but write to different elements, so no lock is needed. That
  // holds for int and unsigned, but would not for vector<bool>, which packs its elements together.
  std::vector<int> runs(7, 0);
  std::vector<unsigned> shares(7, 0);
  size_t failures = RunFileJobs(7, 3, [&](size_t i, unsigned share) {
    ++runs[i];
    shares[i] = share;
    // Indices 0, 3 and 6 fail, which gives the three failures expected below.
    return i % 3 != 0;
  });
  EXPECT_EQ(failures, 3u);
  EXPECT_EQ(runs, std::vector<int>(7, 1));
  for (unsigned share : shares) EXPECT_EQ(share, 1u);
  // A lone file gets all six threads.
  RunFileJobs(1, 6, [&](size_t, unsigned share) {
    shares[0] = share;
    return true;
  });
  EXPECT_EQ(shares[0], 6u);
}

TEST(RunFileJobs, CostliestFilesStartFirstExceptOnOneThread) {
  // Ties and unknown costs keep their order; costs that do not match the files are ignored.
  EXPECT_EQ(CostliestFirst(6, {3, 9, 0, 9, 1, 3}), (std::vector<size_t>{1, 3, 0, 5, 4, 2}));
  // Two costs for three files do not match, so the order stays 0, 1, 2.
  EXPECT_EQ(CostliestFirst(3, {5, 1}), (std::vector<size_t>{0, 1, 2}));
  std::vector<size_t> order;
  // The vector needs no lock here because one thread runs all the jobs. The costs would put file 3
  // first, yet the given order has to hold.
  RunFileJobs(4, 1, [&](size_t i, unsigned) {
    order.push_back(i);
    return true;
  }, {1, 8, 2, 9});
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3}));
  // With two threads the two costliest take the workers' first turns: each of those waits
  // until the other has begun, so no third file can start before both.
  std::mutex lock;
  std::condition_variable begun;
  order.clear();
  RunFileJobs(4, 2, [&](size_t i, unsigned) {
    std::unique_lock<std::mutex> guard(lock);
    order.push_back(i);
    begun.notify_all();
    // The wait gives up the mutex, so the other worker can add its index and wake this one. Later
    // files find two or more entries and pass straight through. If the jobs did not run at the
    // same time, the first would wait for ever.
    begun.wait(guard, [&] { return order.size() >= 2; });
    return true;
  }, {1, 8, 2, 9});
  ASSERT_EQ(order.size(), 4u);
  // Compared as a set, since either of the two workers may take the mutex first.
  EXPECT_EQ(std::set<size_t>(order.begin(), order.begin() + 2), (std::set<size_t>{1, 3}));
}

// The missing file keeps its place in the result as 0, so costs and files still match by index.
TEST(RunFileJobs, FileSizesAreTheCostsAndAMissingFileCostsNothing) {
  ScratchDir dir;
  WriteFileBytes(dir.path("small"), Bytes(10, 1));
  WriteFileBytes(dir.path("large"), Bytes(3000, 2));
  EXPECT_EQ(FileSizes({dir.path("small"), dir.path("missing"), dir.path("large")}),
            (std::vector<uint64_t>{10, 0, 3000}));
}

#ifdef ZAG5_CLI_PNG
// Gradients, flat stretches and noise, so that every filter wins somewhere.
PixelWord mixed(int x, int y) {
  // Rows 3, 10, 17 and so on are one flat colour.
  if (y % 7 == 3) return 0x204060;
  if (x < 5) return PixelWord(x * 40) << 16 | PixelWord(y * 3 & 0xFF);
  uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
  h ^= h >> 15;
  // Every third row is hashed noise. The others are a diagonal gradient that adds 1 to red, 2 to
  // green and 3 to blue per step, until a channel carries into the next.
  return (y % 3 == 0) ? (h * 2246822519u) & 0xFFFFFF : PixelWord(x + y) * 0x010203u & 0xFFFFFF;
}

int paethOf(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  // The order of the tests settles ties as PNG demands: left, then above, then upper left. For a =
  // 10, b = 20, c = 5, p is 25 and the distances are 15, 5 and 20, so b is chosen.
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Inflates the stream (zlib checks its Adler-32) and undoes the row filters.
bool unpack(const Bytes& stream, int width, int height, std::vector<PixelWord>* pixels) {
  size_t rowBytes = size_t(width) * 3;
  // Each row has one filter byte in front: at 37 x 23 that makes (111 + 1) * 23 = 2576 bytes. A
  // stream that inflates to more or less than this is refused.
  uLongf size = uLongf((rowBytes + 1) * height);
  Bytes raw(size);
  if (uncompress(raw.data(), &size, stream.data(), uLong(stream.size())) != Z_OK || size != raw.size()) return false;
  // The row above the first one counts as zeros, as the PNG filters define it.
  Bytes prev(rowBytes, 0), cur(rowBytes);
  pixels->clear();
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = &raw[y * (rowBytes + 1)];
    for (size_t i = 0; i < rowBytes; ++i) {
      int a = i >= 3 ? cur[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
      // Indexed by the row's filter type: none, sub, up, average, Paeth. The left neighbour is
      // three bytes back, the same channel of the previous pixel, and is 0 at the row's start.
      int predicted[] = {0, a, b, (a + b) / 2, paethOf(a, b, c)};
      if (in[0] > 4) return false;
      // The sum wraps modulo 256, which is how the filters are undone.
      cur[i] = uint8_t(in[1 + i] + predicted[in[0]]);
    }
    for (int x = 0; x < width; ++x) pixels->push_back(PixelWord(cur[3 * x]) << 16 | cur[3 * x + 1] << 8 | cur[3 * x + 2]);
    // cur now holds old bytes, but the next pass overwrites each one before reading it as a left
    // neighbour.
    std::swap(prev, cur);
  }
  return true;
}

Bytes deflated(MemoryHandle picture, int level, unsigned threads, size_t stripeBytes) {
  DibInfo info;
  GetDibInfo(picture, &info);
  PngSourceRows rows;
  // The rows point into the locked block, so it must stay locked until DeflatePngRows has
  // returned.
  rows.bits = static_cast<const uint8_t*>(BlockLock(picture)) + info.bitsOffset;
  rows.width = uint32_t(info.width);
  rows.height = uint32_t(info.height);
  rows.bytesPerRow = info.bytesPerRow;
  Bytes stream;
  std::string error;
  bool ok = DeflatePngRows(
      rows, PngDeflateSettings{level, threads, stripeBytes},
      [&](const uint8_t* data, size_t size, std::string*) {
        stream.insert(stream.end(), data, data + size);
        return true;
      },
      &error);
  BlockUnlock(picture);
  // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and this
  // function returns the stream.
  EXPECT_TRUE(ok) << error;
  return stream;
}

TEST(PngStripes, StripesJoinIntoOneStreamOfTheSamePixelsWhateverTheThreads) {
  struct Case {
    int width, height, level;
    size_t stripeBytes;
  };
  // Stripes of one row, of a few rows with a short last one, and a single stripe.
  const Case cases[] = {{1, 9, 6, 1}, {37, 23, 1, 300}, {37, 23, 9, 300}, {64, 40, 0, 1000}, {5, 3, 6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at level " + std::to_string(c.level));
    MemoryHandle picture = MakePicture(c.width, c.height, mixed);
    std::vector<PixelWord> expected = PicturePixels(picture), got;
    Bytes one = deflated(picture, c.level, 1, c.stripeBytes);
    Bytes four = deflated(picture, c.level, 4, c.stripeBytes);
    // The two streams must match byte for byte, so unpacking one of them is enough.
    EXPECT_EQ(one, four);
    ASSERT_TRUE(unpack(four, c.width, c.height, &got));
    EXPECT_EQ(got, expected);
    FreeGlobalBlock(picture);
  }
}

TEST(PngStripes, AFailingWriteStopsTheRunWithItsMessage) {
  MemoryHandle picture = MakePicture(50, 200, mixed);
  DibInfo info;
  GetDibInfo(picture, &info);
  PngSourceRows rows{static_cast<const uint8_t*>(BlockLock(picture)) + info.bitsOffset, 50, 200, info.bytesPerRow};
  int pieces = 0;
  std::string error;
  bool ok = DeflatePngRows(
      rows, PngDeflateSettings{6, 4, 151},
      [&](const uint8_t*, size_t, std::string* e) {
        if (++pieces < 3) return true;
        *e = "disk full";
        return false;
      },
      &error);
  BlockUnlock(picture);
  FreeGlobalBlock(picture);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "disk full");
  // The sink must not be called again after it has failed, even with other stripes under way on
  // four threads.
  EXPECT_EQ(pieces, 3);
}

// Through the tool: a picture of several stripes, on one thread and on four, at the ends of
// the level range; libpng reads every file back to the same pixels, and the threads do not
// change a byte.
TEST(PngOutput, LibpngReadsBackWhatEveryLevelAndThreadCountWrites) {
  ScratchDir dir;
  MemoryHandle picture = MakePicture(700, 560, mixed);
  std::vector<PixelWord> expected = PicturePixels(picture);
  SaveInfo info = MakeSaveInfo(picture, "Z5SF", 24);
  std::string z5 = dir.path("big.Z5");
  ASSERT_EQ(SavePicture(z5.c_str(), &info, kFlagSynchronous, nullptr), kResultOk);
  FreeGlobalBlock(picture);
  for (const char* level : {"0", "9", "4"}) {
    SCOPED_TRACE(std::string("level ") + level);
    // Starts empty for each level, since levels may differ in their bytes. The run with one job
    // fills it and the run with four is compared against it.
    Bytes previous;
    for (const char* jobs : {"1", "4"}) {
      std::string out = dir.path(std::string("out") + level + "-" + jobs + ".png");
      Z5Run run = RunZ5({"decode", z5, "-o", out, "--png-level", level, "-j", jobs});
      ASSERT_EQ(run.status, 0) << run.err;
      PngPicture back;
      // Also checks the output format, as ReadTestPng accepts nothing but 8-bit RGB.
      ASSERT_TRUE(ReadTestPng(out, &back));
      EXPECT_EQ(back.pixels, expected);
      Bytes bytes = ReadFileBytes(out);
      if (!previous.empty()) {
        EXPECT_EQ(bytes, previous);
      }
      previous = bytes;
    }
  }
}

TEST(PngOutput, LevelOutsideTheRangeIsAUsageError) {
  // One past the top, below zero, not a number, and empty. The test creates no a.Z5, so the option
  // has to be rejected without it.
  for (const char* level : {"10", "-1", "x", ""}) {
    Z5Run run = RunZ5({"decode", "a.Z5", "--png-level", level});
    EXPECT_EQ(run.status, 2) << level;
    EXPECT_NE(run.err.find("--png-level takes a number from 0 to 9"), std::string::npos) << run.err;
  }
}
#endif
}
