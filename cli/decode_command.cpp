// z5 decode: ZAG5 files to PNG or BMP, several at a time.
#include "cli/bmp_writer.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/directory.h"
#include "cli/file_problems.h"
#include "cli/help.h"
#include "cli/jobs.h"
#include "cli/os.h"
#include "cli/output_file.h"
#include "cli/output_plan.h"
#include "cli/paths.h"
#include "cli/picture_convert.h"
#include "cli/picture_meta.h"
#include "cli/text_encoding.h"
#include "codec/zag5.h"
#ifdef ZAG5_CLI_PNG
#include "cli/png_io.h"
#endif

#include <cstring>
#include <new>

namespace {
// Without PNG support a decode writes BMP unless told otherwise.
const char* defaultExtension() { return PngAvailable() ? ".png" : ".bmp"; }

std::optional<std::string> headerText(const char* bytes, size_t length) {
  std::string text = DecodeHeaderText(bytes, length, true);
  if (text.empty()) return std::nullopt;
  return text;
}

PictureMeta metaOf(const LoadInfo& info) {
  PictureMeta meta;
  meta.artist = headerText(info.artist, sizeof info.artist - 1);
  meta.title = headerText(info.title, sizeof info.title - 1);
  if (info.comment) {
    const char* text = static_cast<const char*>(BlockLock(info.comment));
    std::string bytes(text, strnlen(text, BlockSize(info.comment)));
    BlockUnlock(info.comment);
    if (!bytes.empty()) meta.comment = DecodeHeaderText(bytes.data(), bytes.size(), false);
  }
  meta.aspect = PixelAspect{info.aspectX, info.aspectY};
  meta.timeStamp = uint32_t{info.timeStamp};   // a packed field cannot bind to a reference
  meta.fifteenBit = info.depth == 15;
  return meta;
}

bool writePicture(const std::string& path, MemoryHandle picture, const PictureMeta& meta, const Options& options,
                  unsigned threads, std::string* error) {
  if (HasExtension(path, ".bmp"))
    return WriteFileAtomically(path, [&](FileHandle f, std::string* e) { return WriteBmp(f, picture, e); }, error);
#ifdef ZAG5_CLI_PNG
  PngOutput output;
  output.level = options.pngLevel.value_or(kDefaultPngLevel);
  output.threads = threads;
  return WriteFileAtomically(
      path, [&](FileHandle f, std::string* e) { return WritePng(f, picture, meta, output, e); }, error);
#else
  (void)meta;
  (void)options;
  (void)threads;
  *error = "this build of z5 writes BMP only; name the output *.bmp";
  return false;
#endif
}

// The damage that the library would pass over: blocks cut off by the end of the file; and a
// canvas larger than --max-pixels allows.
bool checkWhole(const std::string& path, const Options& options, std::string* problem) {
  MemoryHandle handle = ReadHeaderRecord(path.c_str());
  if (!handle) return true;   // the load reports it with its result code
  const HeaderRecord* record = static_cast<const HeaderRecord*>(BlockLock(handle));
  if (options.maxPixels && uint64_t(record->width) * record->height > *options.maxPixels)
    *problem = "the canvas is " + std::to_string(record->width) + " x " + std::to_string(record->height) +
               ", more than --max-pixels " + std::to_string(*options.maxPixels) + " allows";
  else
    *problem = FindDamage(record, path);
  BlockUnlock(handle);
  FreeHeaderRecord(handle);
  return problem->empty();
}

// `threads` is this file's share of -j, for compressing a PNG.
bool decodeOne(const Options& options, const std::string& input, const OutputPlan& plan, unsigned threads) {
  auto fail = [&](const std::string& message) {
    PrintError(input + ": " + message + "\n");
    return false;
  };
  if (!plan.problem.empty()) return fail(plan.problem + "; nothing written");
  std::string problem;
  if (!checkWhole(input, options, &problem)) return fail(problem + "; nothing written");

  FileProgress progress;
  StartProgress(&progress, input, false);
  LoadInfo info{};
  int16_t result = LoadPicture(input.c_str(), &info, kFlagSynchronous, ReportLibraryProgress);
  StopProgress(&progress);
  if (result != kResultOk) return fail(LoadFailureText(input, result));

  PictureMeta meta = metaOf(info);
  FreeGlobalBlock(info.comment);
  MemoryHandle picture = info.picture;
  if (info.width == 0 || info.height == 0) {
    FreeGlobalBlock(picture);
    return fail("the picture is empty (" + std::to_string(info.width) + " x " + std::to_string(info.height) + ")");
  }
  if (options.square) {
    if (info.aspectX == 0 || info.aspectY == 0) {
      PrintError(input + ": the pixel aspect " + std::to_string(info.aspectX) + ":" + std::to_string(info.aspectY) +
                 " cannot be applied; pixels are taken as square\n");
    } else {
      MemoryHandle square = ResampleToSquarePixels(picture, info.aspectX, info.aspectY);
      FreeGlobalBlock(picture);
      if (!square) return fail("not enough memory to resample the picture");
      picture = square;
      // Averages carry more than the 5 bits a 15-bit picture had.
      meta.fifteenBit = false;
    }
    meta.aspect = PixelAspect{1, 1};
  }
  std::string error;
  bool written = writePicture(plan.path, picture, meta, options, threads, &error);
  FreeGlobalBlock(picture);
  if (!written) return fail(error);
  PrintOut(input + " -> " + plan.path + "\n");
  return true;
}
}

int RunDecode(const Options& options) {
  // Enough for any canvas of that many pixels: rows of one to three pixels take 4 bytes a
  // pixel once padded. The pixel count itself is checked exactly against each header.
  if (options.maxPixels) SetPictureMemoryLimit(kDibHeaderSize + 4 * *options.maxPixels);
  std::string error;
  if (options.directory && !PrepareOutputDirectory(*options.directory, &error)) {
    PrintError("z5: " + error + "\n");
    return 1;
  }
  std::vector<OutputPlan> plans = PlanOutputs(
      options, defaultExtension(), [](const std::string& out) { return out; },
      [](const std::string& in) { return ReplaceExtension(in, defaultExtension()); });
  SetProgressEnabled(StderrIsTerminal());
  size_t failures = RunFileJobs(options.inputs.size(), options.jobs, [&](size_t i, unsigned share) {
    try {
      return decodeOne(options, options.inputs[i], plans[i], share);
    } catch (const std::bad_alloc&) {
      PrintError(options.inputs[i] + ": not enough memory\n");
      return false;
    }
  }, FileSizes(options.inputs));
  return failures == 0 ? 0 : 1;
}
