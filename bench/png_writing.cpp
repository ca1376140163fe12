/*
 * Times the striped PNG writer against libpng on the same pictures and prints the comparison. For
 * each picture that is large enough, libpng is timed once and that figure is shared by the rows of
 * every level and thread count. Our writer goes through a real file in the scratch directory,
 * which is then decoded and compared with the source pixels before its row is kept.
 */
#include "bench/png_writing.h"

#include "bench/peers.h"
#include "bench/z5_runs.h"
#include "cli/png_io.h"
#include "platform/files.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {
using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& run) {
  auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Our writer into a file, as z5 decode writes it: leading chunks, image data and end.
uint64_t writeOurs(MemoryHandle picture, const std::string& path, int level, unsigned threads) {
  FileHandle file = FileCreate(path.c_str());
  if (!file) return 0;
  PngOutput output;
  output.level = level;
  output.threads = threads;
  std::string error;
  bool ok = WritePng(file, picture, PictureMeta{}, output, &error);
  // Closed before the size is taken and before the caller reads the file back, so that both see
  // the finished file.
  FileClose(file);
  std::error_code ignored;
  return ok ? std::filesystem::file_size(path, ignored) : 0;
}

bool readsBack(const std::string& path, const BenchPicture& p) {
  BenchPicture back;
  return ReadPngFile(path, &back) && back.width == p.width && back.height == p.height && back.rgb == p.rgb;
}
}

std::vector<PngWritingRow> MeasurePngWriting(const std::vector<BenchPicture>& pictures, const std::string& scratch,
                                             const std::vector<int>& levels, const std::vector<unsigned>& threads,
                                             int rounds, double minPixels) {
  std::vector<PngWritingRow> rows;
  // The process id keeps benchmark runs that share a scratch directory from overwriting each
  // other's file.
  std::string path = scratch + "/zag5-bench-png-" + std::to_string(getpid()) + ".png";
  for (const BenchPicture& p : pictures) {
    // Multiplied as double, since the product of two int dimensions could overflow.
    if (double(p.width) * p.height < minPixels) continue;
    MemoryHandle picture = MakeZ5Picture(p);
    // Larger than any real timing, so the first round replaces it.
    double libpng = 1e30;
    std::vector<uint8_t> reference;
    for (int r = 0; r < rounds; ++r) libpng = std::min(libpng, secondsOf([&] { reference = EncodePng(p); }));
    for (int level : levels)
      for (unsigned t : threads) {
        PngWritingRow row{p.name, level, t, 1e30, libpng, 0, reference.size()};
        for (int r = 0; r < 2 * rounds; ++r)
          row.seconds = std::min(row.seconds, secondsOf([&] { row.bytes = writeOurs(picture, path, level, t); }));
        // Checked outside the timed section, on the file that the last round left. Zero bytes
        // means that the writer reported failure.
        if (!row.bytes || !readsBack(path, p)) {
          std::fprintf(stderr, "%s: the PNG written at level %d does not read back\n", p.name.c_str(), level);
          // A speed for wrong output would be meaningless, so the whole run ends here.
          std::exit(1);
        }
        rows.push_back(row);
      }
    FreeGlobalBlock(picture);
  }
  std::remove(path.c_str());
  return rows;
}

void PrintPngWriting(const std::vector<PngWritingRow>& rows) {
  if (rows.empty()) return;
  std::printf("\nPNG writing (libpng: one thread, its default level)\n");
  std::printf("  %-28s %5s %7s %8s %8s %9s %9s\n", "picture", "level", "threads", "s", "libpng s", "speed-up",
              "size/png");
  // Above 1 in the speed-up column means ours is faster: 0.6 s for libpng against 0.2 s gives
  // 3.00. Below 1 in the size column means our file is smaller.
  for (const PngWritingRow& r : rows)
    std::printf("  %-28s %5d %7u %8.3f %8.3f %9.2f %9.3f\n", r.picture.c_str(), r.level, r.threads, r.seconds,
                r.libpngSeconds, r.libpngSeconds / r.seconds, double(r.bytes) / double(r.libpngBytes));
}
