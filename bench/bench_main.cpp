// zag5_bench: our codings beside libpng and QOI, on one core, every iteration round-tripped.
//
//   zag5_bench [--pictures DIR] [--min-time SECONDS] [--rounds N] [--filter TEXT] [--scratch DIR] [--csv FILE]
//              [--png-levels L,L...] [--png-threads T,T...] [--png-min-mp MP] [--png-only 1]
//              [--ss-rows best|scalar|vector|avx2]
#include "bench/step_costs.h"
#include "bench/figures.h"
#include "bench/peers.h"
#include "bench/picture_set.h"
#include "bench/png_writing.h"
#include "bench/z5_runs.h"
#include "cli/png_io.h"
#include "codec/blocks/ss_decoder.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// The defaults hold for each flag that is not given. /dev/shm is kept in memory on Linux, so the
// files written and read back there do not wait for a disk.
struct Options {
  std::string pictures = "bench/pictures";
  std::string scratch = "/dev/shm";
  std::string filter;
  std::string csv;
  double minTime = 0.2;
  int rounds = 3;
  std::vector<int> pngLevels{kDefaultPngLevel};
  std::vector<unsigned> pngThreads{1, 4};
  bool pngOnly = false;
  // Counted in pixels, while the flag takes megapixels: --png-min-mp 2.5 is stored as 2500000.
  double pngMinPixels = 8e6;
  std::string ssRows = "best";
};

template <typename T>
std::vector<T> numberList(const char* text) {
  // "1,6,9" gives {1, 6, 9}, and a comma at the end adds nothing. Empty text gives an empty list.
  std::vector<T> values;
  for (const char* at = text; *at;) {
    char* end;
    values.push_back(static_cast<T>(std::strtol(at, &end, 10)));
    at = *end == ',' ? end + 1 : end;
    // Here strtol stopped at something other than a comma or the end. The list ends with what was
    // read so far, so "3x" gives {3}, and the loop cannot stand still on the same text.
    if (end == at && *end) break;
  }
  return values;
}

// Runs `step` until `minTime` has passed (at least twice); the fastest iteration counts.
// `check` runs after every iteration, outside the timing, and must hold.
double bestSeconds(const Options& options, const std::function<void()>& step, const std::function<bool()>& check) {
  double best = 1e30, total = 0;
  // `total` counts the steps alone, not the checks. With a minimum of 0.2 s, a step of 0.06 s runs
  // four times (0.24 s) and a step of 0.5 s runs twice.
  for (int i = 0; i < 2 || total < options.minTime; ++i) {
    auto start = Clock::now();
    step();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    total += seconds;
    best = std::min(best, seconds);
    // A coding that does not give the picture back ends the whole run with status 1, so no speed
    // is printed for wrong output.
    if (!check()) {
      std::fprintf(stderr, "round trip failed\n");
      std::exit(1);
    }
  }
  return best;
}

// The figures of one coding for one picture. `decisions` and `steps` are filled for Z5SS alone;
// the printing code takes zero to mean that there is nothing to show.
struct Row {
  std::string coding;
  double encodeSeconds = 0, decodeSeconds = 0;
  uint64_t bytes = 0;
  uint64_t decisions = 0;
  CoderSteps steps{};
};

// `picture` points into the vector that main loaded, so that vector must not grow, shrink or go
// away while results are in use.
struct Measured {
  const BenchPicture* picture;
  Row png, qoi;
  std::vector<Row> ours;
};

Row measurePng(const Options& o, const BenchPicture& p) {
  Row row{"png"};
  std::vector<uint8_t> encoded, decoded;
  // The check decodes each fresh encoding and compares it with the source pixels. The bytes of the
  // last iteration stay in `encoded`, where the decode timing and the size below use them.
  row.encodeSeconds = bestSeconds(o, [&] { encoded = EncodePng(p); }, [&] { return DecodePng(encoded, &decoded) && decoded == p.rgb; });
  row.decodeSeconds = bestSeconds(o, [&] { DecodePng(encoded, &decoded); }, [&] { return decoded == p.rgb; });
  row.bytes = encoded.size();
  return row;
}

// Takes the same steps as measurePng, so the two peers compare directly. Both work on memory
// buffers, while measureZ5 saves and loads a file.
Row measureQoi(const Options& o, const BenchPicture& p) {
  Row row{"qoi"};
  std::vector<uint8_t> encoded, decoded;
  row.encodeSeconds = bestSeconds(o, [&] { encoded = EncodeQoi(p); }, [&] { return DecodeQoi(encoded, &decoded) && decoded == p.rgb; });
  row.decodeSeconds = bestSeconds(o, [&] { DecodeQoi(encoded, &decoded); }, [&] { return decoded == p.rgb; });
  row.bytes = encoded.size();
  return row;
}

Row measureZ5(const Options& o, const BenchPicture& p, const char* type, uint16_t depth) {
  // The name, such as "Z5SS/24", is more than a label: printSummary sorts rows by its prefix and
  // by this exact text.
  Row row{std::string(type) + "/" + std::to_string(depth)};
  MemoryHandle picture = MakeZ5Picture(p);
  // The process id keeps benchmarks that run at the same time in one scratch directory from
  // overwriting each other's file.
  std::string path = o.scratch + "/zag5-bench-" + std::to_string(getpid()) + ".Z5";
  // The check after each save loads the file anew and frees that picture again, so repeated
  // iterations do not pile up memory.
  auto roundTrips = [&] {
    MemoryHandle loaded = LoadZ5(path);
    bool same = loaded && SamePixels(loaded, p, depth);
    FreeGlobalBlock(loaded);
    return same;
  };
  row.encodeSeconds = bestSeconds(o, [&] { row.bytes = SaveZ5(picture, path, type, depth); }, roundTrips);
  MemoryHandle loaded = nullptr;
  row.decodeSeconds = bestSeconds(
      o,
      [&] {
        // Releases the load of the iteration before, so one loaded picture is held at a time; the
        // first pass hands over null. This release is part of the timed step. The last load is
        // freed after the timing.
        FreeGlobalBlock(loaded);
        loaded = LoadZ5(path);
      },
      [&] { return loaded && SamePixels(loaded, p, depth); });
  FreeGlobalBlock(loaded);
  // Counted apart from the timings, so the counting does not slow the figures. It has to come
  // before the file is removed and the picture freed, since both are still needed here.
  if (std::strcmp(type, "Z5SS") == 0) {
    row.decisions = CountZ5ssDecisions(picture, path, depth);
    row.steps = CountZ5ssSteps(path);
  }
  std::remove(path.c_str());
  FreeGlobalBlock(picture);
  return row;
}

// Widening to double before the product avoids int overflow; 4000 x 3000 gives 12.
double megapixels(const BenchPicture& p) { return double(p.width) * p.height / 1e6; }

void printRow(const BenchPicture& p, const Row& r, const Row& png, const Row& qoi) {
  // Speeds are megapixels over seconds and size is bits per pixel. For 12 megapixels, 0.5 s gives
  // 24 MP/s, and 9000000 bytes give 72000000 / 12000000 = 6 bits.
  double mp = megapixels(p);
  std::printf("  %-9s %9.1f %9.1f %7.3f", r.coding.c_str(), mp / r.encodeSeconds, mp / r.decodeSeconds,
              8.0 * r.bytes / (mp * 1e6));
  // Rows without decisions print blanks of the same width, so the columns after them stay in line.
  if (r.decisions)
    std::printf(" %9.1f %6.2f", r.decisions / r.decodeSeconds / 1e6, r.encodeSeconds / r.decodeSeconds);
  else
    std::printf(" %9s %6s", "", "");
  // The peers are recognised by address, not by name, so callers must pass the very same Row
  // objects and not copies. The ratios are peer time over own time: 0.4 s against 0.1 s prints
  // 4.00, four times as fast.
  if (&r != &png && &r != &qoi)
    std::printf("  %6.2f %6.2f %6.2f %6.2f", png.decodeSeconds / r.decodeSeconds, qoi.decodeSeconds / r.decodeSeconds,
                png.encodeSeconds / r.encodeSeconds, qoi.encodeSeconds / r.encodeSeconds);
  std::printf("\n");
}

void printSummary(const std::vector<Measured>& all) {
  // The first pass takes every picture and both depths, one value a row. The speed ratios divide
  // the peer's seconds by ours, so larger is better; ssEncDec divides encode time by decode time,
  // so smaller is better.
  std::vector<double> sfDecPng, sfDecQoi, sfEncPng, ssDecisions, ssEncDec;
  for (const Measured& m : all)
    for (const Row& r : m.ours) {
      // rfind with position 0 matches only at the start of the name, so this takes Z5SF at either
      // depth.
      if (r.coding.rfind("Z5SF", 0) == 0) {
        sfDecPng.push_back(m.png.decodeSeconds / r.decodeSeconds);
        sfDecQoi.push_back(m.qoi.decodeSeconds / r.decodeSeconds);
        sfEncPng.push_back(m.png.encodeSeconds / r.encodeSeconds);
      } else if (r.decisions) {
        ssDecisions.push_back(r.decisions / r.decodeSeconds / 1e6);
        ssEncDec.push_back(r.encodeSeconds / r.decodeSeconds);
      }
    }
  std::printf("\nsummary (geometric means over all pictures; target in brackets)\n");
  std::printf("  Z5SF decode / libpng decode   %6.2f  [>= 2]\n", GeometricMean(sfDecPng));
  std::printf("  Z5SF decode / QOI decode      %6.2f  [>= 0.7]\n", GeometricMean(sfDecQoi));
  std::printf("  Z5SF encode / libpng encode   %6.2f  [>= 10]\n", GeometricMean(sfEncPng));
  std::printf("  Z5SS decode, M decisions/s    %6.1f  [>= 200]\n", GeometricMean(ssDecisions));
  std::printf("  Z5SS encode time / decode     %6.2f  [<= 1.6]\n", GeometricMean(ssEncDec));

  // The raised targets leave out the generated extremes, whose bytes the format fixes, and
  // judge Z5SS on the photographs alone.
  std::vector<double> sfQoi, sfPng, ss24, ss15;
  double sfPngLowest = 0;
  std::string lowestName;
  for (const Measured& m : all) {
    const std::string& name = m.picture->name;
    if (name.rfind("gen-", 0) == 0) continue;
    // Z5SS rows of pictures that are not photographs go into neither list, while Z5SF rows count
    // for these too.
    bool photograph = IsPhotograph(name);
    for (const Row& r : m.ours) {
      double png = m.png.decodeSeconds / r.decodeSeconds;
      if (r.coding.rfind("Z5SF", 0) == 0) {
        sfQoi.push_back(m.qoi.decodeSeconds / r.decodeSeconds);
        sfPng.push_back(png);
        // The empty name marks that nothing has been recorded yet. Without that test the starting
        // 0 would stay the lowest, as no ratio falls below it. Value and name change together.
        if (lowestName.empty() || png < sfPngLowest) sfPngLowest = png, lowestName = name + " " + r.coding;
      } else if (photograph) {
        (r.coding == "Z5SS/24" ? ss24 : ss15).push_back(png);
      }
    }
  }
  // When a filter leaves only generated pictures, there is nothing to average here.
  if (sfQoi.empty()) return;
  std::printf("\nover the photographs and graphics (generated extremes left out)\n");
  std::printf("  Z5SF decode / QOI decode      %6.2f  [>= 1.0]\n", GeometricMean(sfQoi));
  std::printf("  Z5SF decode / libpng decode   %6.2f  [>= 2]\n", GeometricMean(sfPng));
  std::printf("  Z5SF decode / libpng, lowest  %6.2f  [>= 1.5]  %s\n", sfPngLowest, lowestName.c_str());
  if (ss24.empty()) return;
  // Joining the lists first gives each photograph and depth the same weight in the mean. The count
  // printed below comes from ss24, which has one entry per photograph.
  std::vector<double> ssBoth(ss24);
  ssBoth.insert(ssBoth.end(), ss15.begin(), ss15.end());
  std::printf("over the photographs (%zu)\n", ss24.size());
  std::printf("  Z5SS decode / libpng decode   %6.2f  [>= 0.6]  (24 bits %.2f, 15 bits %.2f)\n", GeometricMean(ssBoth),
              GeometricMean(ss24), GeometricMean(ss15));
}

// The table for the chart: one line a picture and coding.
bool writeCsv(const std::string& path, const std::vector<Measured>& all) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "picture,width,height,coding,encode_mp_s,decode_mp_s,bits_per_pixel,bytes\n");
  for (const Measured& m : all) {
    const BenchPicture& p = *m.picture;
    // The rows are borrowed from `all`, with the two peers ahead of our codings, so each picture
    // gives two lines plus one for each of ours.
    std::vector<const Row*> rows{&m.png, &m.qoi};
    for (const Row& r : m.ours) rows.push_back(&r);
    for (const Row* r : rows)
      std::fprintf(f, "%s,%d,%d,%s,%.3f,%.3f,%.4f,%llu\n", p.name.c_str(), p.width, p.height, r->coding.c_str(),
                   megapixels(p) / r->encodeSeconds, megapixels(p) / r->decodeSeconds,
                   8.0 * double(r->bytes) / (megapixels(p) * 1e6), static_cast<unsigned long long>(r->bytes));
  }
  // Buffered output may reach the disk only at the close, so a full disk can show up here first.
  return std::fclose(f) == 0;
}

// A shared machine has slow spells that last longer than one measurement; each figure is the
// fastest of several rounds over all pictures, taken at different times.
void keepFaster(Row& kept, const Row& again) {
  // Each minimum is taken on its own, so the kept encode and decode times may come from different
  // rounds. Size, decisions and steps stay those of the first round.
  kept.encodeSeconds = std::min(kept.encodeSeconds, again.encodeSeconds);
  kept.decodeSeconds = std::min(kept.decodeSeconds, again.decodeSeconds);
}

void keepFaster(Measured& kept, const Measured& again) {
  keepFaster(kept.png, again.png);
  keepFaster(kept.qoi, again.qoi);
  // Rows are paired by position, which relies on each round measuring the codings in the same
  // order.
  for (size_t i = 0; i < kept.ours.size(); ++i) keepFaster(kept.ours[i], again.ours[i]);
}

// The most memory in library blocks at once during `run`, above what was held before it.
size_t peakBlockBytesOf(const std::function<void()>& run) {
  // What is already held counts as the baseline: with 10 MiB live before and a peak of 14 MiB, the
  // result is 4 MiB.
  size_t before = LiveBlockBytes();
  ResetPeakBlockBytes();
  run();
  return PeakBlockBytes() - before;
}

void printUsage(FILE* to) {
  std::fprintf(to,
               "usage: zag5_bench [--pictures DIR] [--min-time S] [--rounds N] [--filter TEXT] [--scratch DIR] [--csv FILE]\n"
               "                  [--png-levels L,L...] [--png-threads T,T...] [--png-min-mp MP] [--png-only 1]\n"
               "                  [--ss-rows best|scalar|vector|avx2]   (the Z5SS row steps that loads use)\n");
}
}

int main(int argc, char** argv) {
  Options o;
  // Flags come in pairs with their values, hence the step of 2. A last flag without a value prints
  // the usage and returns 2, while a help flag needs no value and returns 0.
  for (int i = 1; i < argc; i += 2) {
    std::string flag = argv[i];
    bool help = flag == "--help" || flag == "-h";
    if (help || i + 1 == argc) {
      printUsage(help ? stdout : stderr);
      return help ? 0 : 2;
    }
    // --rounds is raised to at least 1, so the measuring loop below runs and fills `all` for each
    // picture.
    if (flag == "--pictures") o.pictures = argv[i + 1];
    else if (flag == "--min-time") o.minTime = std::atof(argv[i + 1]);
    else if (flag == "--filter") o.filter = argv[i + 1];
    else if (flag == "--scratch") o.scratch = argv[i + 1];
    else if (flag == "--csv") o.csv = argv[i + 1];
    else if (flag == "--rounds") o.rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--png-levels") o.pngLevels = numberList<int>(argv[i + 1]);
    else if (flag == "--png-threads") o.pngThreads = numberList<unsigned>(argv[i + 1]);
    else if (flag == "--png-only") o.pngOnly = std::atoi(argv[i + 1]) != 0;
    else if (flag == "--png-min-mp") o.pngMinPixels = std::atof(argv[i + 1]) * 1e6;
    else if (flag == "--ss-rows") o.ssRows = argv[i + 1];
    else {
      printUsage(stderr);
      return 2;
    }
  }
  const std::pair<const char*, SsRowPath> rowPaths[] = {
      {"best", SsRowPath::kBest}, {"scalar", SsRowPath::kScalar}, {"vector", SsRowPath::kVector}, {"avx2", SsRowPath::kAvx2}};
  bool known = false;
  for (const auto& [name, path] : rowPaths)
    if (o.ssRows == name) {
      known = true;
      // Stops rather than going on with other row steps, which would put the figures under the
      // wrong name. The choice is made before anything is measured.
      if (!selectSsRowPath(path)) {
        std::fprintf(stderr, "the %s row steps cannot run here\n", name);
        return 2;
      }
    }
  if (!known) {
    printUsage(stderr);
    return 2;
  }
  // One core, so that the figures are single-core figures; PNG writing on several threads
  // gets the cores back. The core is the first of those the benchmark was given (taskset),
  // so that runs side by side can keep to cores of their own.
  cpu_set_t every;
  // Keeps the starting mask, which is set again before each of the two places that measure PNG
  // writing.
  sched_getaffinity(0, sizeof every, &every);
  // With cores 4 to 7 allowed this finds 4. The bound keeps the index inside the set even if no
  // bit is found.
  int first = 0;
  while (first < CPU_SETSIZE - 1 && !CPU_ISSET(first, &every)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  sched_setaffinity(0, sizeof one, &one);

  std::vector<BenchPicture> pictures = LoadPictureSet(o.pictures);
  // Keeps the pictures whose name contains the text. This must be finished before the rounds,
  // which take addresses of the elements.
  if (!o.filter.empty())
    pictures.erase(std::remove_if(pictures.begin(), pictures.end(),
                                  [&](const BenchPicture& p) { return p.name.find(o.filter) == std::string::npos; }),
                   pictures.end());
  if (o.pngOnly) {
    sched_setaffinity(0, sizeof every, &every);
    PrintPngWriting(MeasurePngWriting(pictures, o.scratch, o.pngLevels, o.pngThreads, o.rounds, o.pngMinPixels));
    return 0;
  }
  std::printf("%-28s MP/s: %9s %9s %7s %9s %6s  %6s %6s %6s %6s\n", "picture", "encode", "decode", "bpp", "Mdec/s",
              "enc/dec", "dec/png", "dec/qoi", "enc/png", "enc/qoi");
  std::vector<Measured> all;
  for (int round = 0; round < o.rounds; ++round) {
    // Round 0 adds one entry per picture in this same order, so in later rounds all[index] belongs
    // to the picture at hand.
    size_t index = 0;
    for (const BenchPicture& p : pictures) {
      Measured m{&p, measurePng(o, p), measureQoi(o, p), {}};
      // Gives the rows Z5SF/24, Z5SF/15, Z5SS/24 and Z5SS/15, in that order in each round.
      for (const char* type : {"Z5SF", "Z5SS"})
        for (uint16_t depth : {uint16_t(24), uint16_t(15)}) m.ours.push_back(measureZ5(o, p, type, depth));
      if (round == 0)
        all.push_back(m);
      else
        keepFaster(all[index], m);
      ++index;
    }
    // Progress goes to stderr, so redirected output holds the tables alone.
    std::fprintf(stderr, "round %d of %d measured\n", round + 1, o.rounds);
  }
  for (const Measured& m : all) {
    const BenchPicture& p = *m.picture;
    std::printf("%s (%dx%d)\n", p.name.c_str(), p.width, p.height);
    // The peer row is passed twice on purpose: printRow sees the same address and leaves out the
    // ratios.
    printRow(p, m.png, m.png, m.qoi);
    printRow(p, m.qoi, m.png, m.qoi);
    for (const Row& r : m.ours) printRow(p, r, m.png, m.qoi);
  }
  printSummary(all);
  // Only rows with counted steps enter this table; each carries the PNG decode time of its own
  // picture for comparison.
  std::vector<StepRow> steps;
  for (const Measured& m : all)
    for (const Row& r : m.ours)
      if (r.steps.steps)
        steps.push_back({m.picture->name, r.coding, megapixels(*m.picture) * 1e6, r.steps, r.decodeSeconds, m.png.decodeSeconds});
  // Still runs on the single core, like the decode times it is set beside.
  PrintStepCosts(EvenOddsDecisionRates(o.minTime), CoreCyclesPerSecond(), steps);
  // A failed write ends the run with status 1, before the memory figures and the PNG writing.
  if (!o.csv.empty() && !writeCsv(o.csv, all)) {
    std::fprintf(stderr, "cannot write %s\n", o.csv.c_str());
    return 1;
  }

  // The largest photograph: the most memory one whole save and one whole load hold at once.
  const BenchPicture* largest = nullptr;
  // Generated pictures are passed over, and of two equal sizes the first stays. If none is left,
  // `largest` stays null and the memory part is skipped.
  for (const Measured& m : all)
    if (m.picture->name.rfind("gen-", 0) != 0 && (!largest || megapixels(*m.picture) > megapixels(*largest)))
      largest = m.picture;
  if (largest) {
    std::string z5 = o.scratch + "/zag5-largest-" + std::to_string(getpid()) + ".Z5";
    MemoryHandle picture = MakeZ5Picture(*largest);
    uint64_t fileBytes = 0;
    // The picture was made before the call, so it belongs to the baseline and not to the save's
    // figure.
    size_t save = peakBlockBytesOf([&] { fileBytes = SaveZ5(picture, z5, "Z5SS", 24); });
    MemoryHandle loaded = nullptr;
    // `picture` is still held and again part of the baseline, while the loaded one is made inside
    // the call and so counts.
    size_t load = peakBlockBytesOf([&] { loaded = LoadZ5(z5); });
    std::printf("\nmemory, %s (%dx%d): picture %zu KiB, Z5SS file %.0f KiB\n", largest->name.c_str(), largest->width,
                largest->height, BlockSize(picture) / 1024, fileBytes / 1024.0);
    std::printf("  a save holds at most %zu KiB besides the caller's picture; a load %zu KiB, its new picture included\n",
                save / 1024, load / 1024);
    FreeGlobalBlock(loaded);
    FreeGlobalBlock(picture);
    std::remove(z5.c_str());
  }
  // Gives all starting cores back first; otherwise the writer threads would share the one core.
  sched_setaffinity(0, sizeof every, &every);
  PrintPngWriting(MeasurePngWriting(pictures, o.scratch, o.pngLevels, o.pngThreads, o.rounds, o.pngMinPixels));
  return 0;
}
