// Reading PNG files. libpng reports errors by longjmp, so the functions that call it keep no
// objects with destructors in their own frames; buffers live in the caller's frame.
#include "cli/png_io.h"

#include "cli/text_encoding.h"
#include "codec/zag5.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kLargestSide = 65535;   // a ZAG5 header holds the size in 16 bits

// Shared by the callbacks and the functions that call libpng, which gets its address as both error
// and I/O pointer. It lives in ReadPng's frame, so the message outlasts a jump out of readHeader
// or readRows.
struct ReadJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FileHandle file = nullptr;
  char message[256] = {};
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, channels = 0, passes = 1;
  size_t rowBytes = 0;
};

// libpng does not allow this handler to return. It keeps the message, cut to 255 characters, and
// jumps to the setjmp armed last, whose function then returns false.
void onError(png_structp png, png_const_charp message) {
  ReadJob* job = static_cast<ReadJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// A short read becomes an error that does not return, so libpng never works on a half-filled
// buffer.
void readBytes(png_structp png, png_bytep data, size_t length) {
  ReadJob* job = static_cast<ReadJob*>(png_get_io_ptr(png));
  if (FileRead(job->file, data, length) != length) png_error(png, "the file ends early");
}

// The order matters: setjmp before any call that can fail, the conversions before
// png_read_update_info, and depth, channels and row size after it, because only then do they
// describe the converted rows.
bool readHeader(ReadJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_set_read_fn(job->png, job, readBytes);
  png_read_info(job->png, job->info);
  job->width = png_get_image_width(job->png, job->info);
  job->height = png_get_image_height(job->png, job->info);
  if (job->width > kLargestSide || job->height > kLargestSide) {
    std::snprintf(job->message, sizeof job->message, "the picture is %u x %u pixels; a ZAG5 file holds at most %u x %u",
                  unsigned(job->width), unsigned(job->height), kLargestSide, kLargestSide);
    return false;
  }
  // Every colour type becomes RGB or RGBA of 8 or 16 bits.
  png_set_expand(job->png);
  png_set_gray_to_rgb(job->png);
  // Gives 1 for a plain picture and 7 for an interlaced one; ReadPng sizes its buffer by it.
  job->passes = png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  job->bitDepth = png_get_bit_depth(job->png, job->info);
  job->channels = png_get_channels(job->png, job->info);
  job->rowBytes = png_get_rowbytes(job->png, job->info);
  return true;
}

// Fills the rows; with interlacing every pass needs the whole picture.
bool readRows(ReadJob* job, png_bytep* rows, bool wholePicture, void (*takeRow)(void*, png_uint_32, png_const_bytep),
              void* target) {
  // Armed anew because the frame that readHeader saved ended when it returned.
  if (setjmp(png_jmpbuf(job->png))) return false;
  if (wholePicture) {
    png_read_image(job->png, rows);
    for (png_uint_32 y = 0; y < job->height; ++y) takeRow(target, y, rows[y]);
  } else {
    // One buffer serves all rows, so each is handed on before the next overwrites it.
    for (png_uint_32 y = 0; y < job->height; ++y) {
      png_read_row(job->png, rows[0], nullptr);
      takeRow(target, y, rows[0]);
    }
  }
  // Also reads the chunks behind the image data, so texts stored there reach takeTexts.
  png_read_end(job->png, job->info);
  return true;
}

struct RowTarget {
  MemoryHandle picture;
  std::vector<PixelWord>* pixels;
  int bitDepth;
  int channels;
  bool flattened;
};

// A channel of 8 or 16 bits laid onto black with its alpha, rounded to 8 bits.
inline uint32_t flatten(uint64_t value, uint64_t alpha, uint64_t maximum) {
  // Dividing by the maximum squared removes the scale of both value and alpha in one rounding.
  // With 8 bits, value 200 and alpha 128 give (6528000 + 32512) / 65025 = 100; an opaque 200 stays
  // 200. With 16 bits the product needs more than 32 bits, hence the 64-bit parameters.
  uint64_t scale = maximum * maximum;
  return uint32_t((value * alpha * 255 + scale / 2) / scale);
}

void takeRow(void* target, png_uint_32 y, png_const_bytep row) {
  RowTarget* t = static_cast<RowTarget*>(target);
  std::vector<PixelWord>& pixels = *t->pixels;
  bool deep = t->bitDepth == 16;
  uint64_t maximum = deep ? 65535 : 255;
  size_t sampleBytes = deep ? 2 : 1;
  for (size_t x = 0; x < pixels.size(); ++x) {
    png_const_bytep p = row + x * size_t(t->channels) * sampleBytes;
    uint64_t sample[4];
    // PNG stores 16-bit samples high byte first, so 0x12 0x34 becomes 0x1234.
    for (int c = 0; c < t->channels; ++c)
      sample[c] = deep ? uint64_t(p[2 * c]) << 8 | p[2 * c + 1] : p[c];
    uint64_t alpha = t->channels == 4 ? sample[3] : maximum;
    // Set by a single pixel that is not fully opaque and never cleared; an alpha channel that is
    // opaque throughout leaves it false.
    if (alpha != maximum) t->flattened = true;
    pixels[x] = flatten(sample[0], alpha, maximum) << 16 | flatten(sample[1], alpha, maximum) << 8 |
                flatten(sample[2], alpha, maximum);
  }
  SetDibRow(t->picture, 0, y, pixels.data(), uint32_t(pixels.size()));
}

void takeTexts(png_structp png, png_infop info, PictureMeta* meta) {
  png_textp texts = nullptr;
  int count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < count; ++i) {
    const png_text& t = texts[i];
    // iTXt chunks hold UTF-8, the older text chunks Latin-1, which is converted so that the meta
    // fields are UTF-8 throughout.
    bool utf8 = t.compression == PNG_ITXT_COMPRESSION_NONE || t.compression == PNG_ITXT_COMPRESSION_zTXt;
    std::string text = t.text ? std::string(t.text) : std::string();
    text = utf8 ? text : Latin1ToUtf8(text);
    std::optional<std::string>* field = nullptr;
    if (std::strcmp(t.key, "Author") == 0) field = &meta->artist;
    else if (std::strcmp(t.key, "Title") == 0) field = &meta->title;
    else if (std::strcmp(t.key, "Comment") == 0) field = &meta->comment;
    // When a keyword is repeated, the first text wins.
    if (field && !*field) *field = text;
  }
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &resX, &resY, &unit) && resX != 0 && resY != 0)
    meta->aspect = AspectFromResolution(resX, resY);
}
}

bool ReadPng(FileHandle file, PngInput* input, std::string* error) {
  ReadJob job;
  job.file = file;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, onError, onWarning);
  if (job.png) job.info = png_create_info_struct(job.png);
  if (!job.png || !job.info) {
    png_destroy_read_struct(&job.png, nullptr, nullptr);
    *error = "not enough memory to read the PNG file";
    return false;
  }
  bool ok = readHeader(&job);
  MemoryHandle picture = nullptr;
  std::vector<png_byte> buffer;
  std::vector<png_bytep> rows;
  std::vector<PixelWord> pixels;
  RowTarget target{};
  if (ok) {
    picture = CreateDib(job.width, job.height, 24);
    if (!picture) std::snprintf(job.message, sizeof job.message, "not enough memory for the picture");
    ok = picture != nullptr;
  }
  if (ok) {
    bool whole = job.passes > 1;
    // Interlaced passes add to rows from earlier passes, so all rows must stay in memory. At 1000
    // x 1000 in 8-bit RGBA that is 4000000 bytes instead of 4000.
    size_t rowCount = whole ? job.height : 1;
    buffer.resize(job.rowBytes * rowCount);
    rows.resize(rowCount);
    for (size_t i = 0; i < rowCount; ++i) rows[i] = buffer.data() + i * job.rowBytes;
    pixels.resize(job.width);
    target = RowTarget{picture, &pixels, job.bitDepth, job.channels, false};
    ok = readRows(&job, rows.data(), whole, takeRow, &target);
  }
  if (ok) {
    // Must come before the read struct is destroyed, since the texts belong to libpng until they
    // are copied here.
    takeTexts(job.png, job.info, &input->meta);
    input->picture = picture;
    input->flattened = target.flattened;
    input->width = job.width;
    input->height = job.height;
  } else {
    FreeGlobalBlock(picture);
    *error = std::string("cannot read the PNG file: ") + job.message;
  }
  png_destroy_read_struct(&job.png, &job.info, nullptr);
  return ok;
}
