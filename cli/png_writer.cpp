// Writing PNG files. As in the reader, the function that calls libpng keeps no objects with
// destructors in its frame, because libpng reports errors by longjmp.
#include "cli/png_io.h"

#include "cli/text_encoding.h"
#include "cli/time_text.h"
#include "codec/zag5.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {
struct WriteJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FileHandle file = nullptr;
  char message[256] = {};
  MemoryHandle picture = nullptr;
  png_uint_32 width = 0, height = 0;
  PixelWord* pixels = nullptr;   // one row
  png_bytep row = nullptr;       // the same row as RGB bytes
  png_textp texts = nullptr;
  int textCount = 0;
  const PictureMeta* meta = nullptr;
};

void onError(png_structp png, png_const_charp message) {
  WriteJob* job = static_cast<WriteJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void writeBytes(png_structp png, png_bytep data, size_t length) {
  WriteJob* job = static_cast<WriteJob*>(png_get_io_ptr(png));
  if (!FileWrite(job->file, data, length)) png_error(png, "cannot write the file (disk full?)");
}

void flushBytes(png_structp) {}

bool writeImage(WriteJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_set_write_fn(job->png, job, writeBytes, flushBytes);
  png_set_IHDR(job->png, job->info, job->width, job->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const PictureMeta& meta = *job->meta;
  // pHYs gives pixels per unit, so a pixel x:y wide has y pixels across where it has x down.
  if (meta.aspect && meta.aspect->x != meta.aspect->y && meta.aspect->x != 0 && meta.aspect->y != 0)
    png_set_pHYs(job->png, job->info, meta.aspect->y, meta.aspect->x, PNG_RESOLUTION_UNKNOWN);
  if (meta.fifteenBit) {
    png_color_8 significant{};
    significant.red = significant.green = significant.blue = 5;
    png_set_sBIT(job->png, job->info, &significant);
  }
  if (job->textCount > 0) png_set_text(job->png, job->info, job->texts, job->textCount);
  png_write_info(job->png, job->info);
  for (png_uint_32 y = 0; y < job->height; ++y) {
    GetDibRow(job->picture, 0, y, job->pixels, job->width);
    for (png_uint_32 x = 0; x < job->width; ++x) {
      job->row[3 * x] = png_byte(job->pixels[x] >> 16);
      job->row[3 * x + 1] = png_byte(job->pixels[x] >> 8);
      job->row[3 * x + 2] = png_byte(job->pixels[x]);
    }
    png_write_row(job->png, job->row);
  }
  png_write_end(job->png, job->info);
  return true;
}

// The texts as PNG chunks: tEXt when Latin-1 holds them, otherwise iTXt in UTF-8.
struct TextChunk {
  std::string key;
  std::string text;
  bool utf8;
};

std::vector<TextChunk> textChunks(const PictureMeta& meta) {
  std::vector<TextChunk> chunks;
  auto add = [&](const char* key, const std::optional<std::string>& text) {
    if (!text || text->empty()) return;
    std::string latin1;
    if (Utf8ToLatin1(*text, &latin1))
      chunks.push_back(TextChunk{key, latin1, false});
    else
      chunks.push_back(TextChunk{key, SanitizeUtf8(*text), true});
  };
  add("Author", meta.artist);
  add("Title", meta.title);
  add("Comment", meta.comment);
  if (meta.timeStamp) chunks.push_back(TextChunk{"Creation Time", Rfc1123TimeText(*meta.timeStamp), false});
  return chunks;
}
}

bool WritePng(FileHandle file, MemoryHandle picture, const PictureMeta& meta, std::string* error) {
  DibInfo info;
  GetDibInfo(picture, &info);
  if (info.bitCount != 24 || info.width <= 0 || info.height <= 0) {
    *error = "the picture is empty";
    return false;
  }
  std::vector<TextChunk> chunks = textChunks(meta);
  std::vector<png_text> texts(chunks.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    png_text& t = texts[i];
    t = png_text{};
    t.compression = chunks[i].utf8 ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
    t.key = chunks[i].key.data();
    t.text = chunks[i].text.data();
    t.text_length = chunks[i].utf8 ? 0 : chunks[i].text.size();
    t.itxt_length = chunks[i].utf8 ? chunks[i].text.size() : 0;
  }
  std::vector<PixelWord> pixels(size_t(info.width));
  std::vector<png_byte> row(size_t(info.width) * 3);

  WriteJob job;
  job.file = file;
  job.picture = picture;
  job.width = png_uint_32(info.width);
  job.height = png_uint_32(info.height);
  job.pixels = pixels.data();
  job.row = row.data();
  job.texts = texts.data();
  job.textCount = int(texts.size());
  job.meta = &meta;
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, onError, onWarning);
  if (job.png) job.info = png_create_info_struct(job.png);
  bool ok = job.png && job.info && writeImage(&job);
  if (!ok) *error = job.png && job.info ? std::string(job.message) : "not enough memory to write the PNG file";
  png_destroy_write_struct(&job.png, &job.info);
  return ok;
}
