// z5 thumbnail: a small PNG of a ZAG5 file, as file managers ask thumbnailers for one.
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/file_problems.h"
#include "cli/output_file.h"
#include "cli/picture_convert.h"
#include "codec/zag5.h"
#ifdef ZAG5_CLI_PNG
#include "cli/png_io.h"
#endif

#include <new>

namespace {
#ifdef ZAG5_CLI_PNG
// A file that cannot make a whole picture gets no thumbnail: a file manager then shows its
// usual icon instead of a picture with parts missing.
std::string problemOf(const std::string& path, const Options& options) {
  MemoryHandle handle = ReadHeaderRecord(path.c_str());
  if (!handle) return ExplainNoHeader(path);
  const HeaderRecord* record = static_cast<const HeaderRecord*>(BlockLock(handle));
  std::string problem;
  if (options.maxPixels && uint64_t(record->width) * record->height > *options.maxPixels)
    problem = "the canvas is " + std::to_string(record->width) + " x " + std::to_string(record->height) +
              ", more than --max-pixels " + std::to_string(*options.maxPixels) + " allows";
  else if (record->width == 0 || record->height == 0)
    problem = "the picture is empty";
  else
    problem = FindDamage(record, path);
  BlockUnlock(handle);
  FreeHeaderRecord(handle);
  return problem;
}
#endif

bool writeThumbnail(const std::string& input, const std::string& output, const Options& options) {
  auto fail = [&](const std::string& message) {
    PrintError(input + ": " + message + "; nothing written\n");
    return false;
  };
#ifndef ZAG5_CLI_PNG
  (void)output;
  (void)options;
  return fail("this build of z5 has no PNG support");
#else
  std::string problem = problemOf(input, options);
  if (!problem.empty()) return fail(problem);
  LoadInfo info{};
  int16_t result = LoadPicture(input.c_str(), &info, kFlagSynchronous, nullptr);
  if (result != kResultOk) return fail(LoadFailureText(input, result));
  FreeGlobalBlock(info.comment);
  PictureSize size = ThumbnailSize(info.width, info.height, info.aspectX, info.aspectY, options.size);
  MemoryHandle small = ShrinkToSize(info.picture, size);
  FreeGlobalBlock(info.picture);
  if (!small) return fail("not enough memory to shrink the picture");
  PictureMeta meta;
  meta.aspect = PixelAspect{1, 1};
  std::string error;
  // A thumbnail is small: one thread at the default effort.
  PngOutput png;
  bool written = WriteFileAtomically(
      output, [&](FileHandle f, std::string* e) { return WritePng(f, small, meta, png, e); }, &error);
  FreeGlobalBlock(small);
  if (!written) return fail(error);
  return true;
#endif
}
}

int RunThumbnail(const Options& options) {
  const std::string& input = options.inputs[0];
  const std::string& output = options.inputs[1];
  // Enough for any canvas of that many pixels, as for decode.
  if (options.maxPixels) SetPictureMemoryLimit(kDibHeaderSize + 4 * *options.maxPixels);
  try {
    return writeThumbnail(input, output, options) ? 0 : 1;
  } catch (const std::bad_alloc&) {
    PrintError(input + ": not enough memory; nothing written\n");
    return 1;
  }
}
