// Writing PNG files. libpng writes the chunks before the image data; the image data is
// compressed on several threads (png_stripes) and framed here, outside libpng. As in the
// reader, the function that calls libpng keeps no objects with destructors in its frame,
// because libpng reports errors by longjmp.
#include "cli/png_io.h"

#include "cli/png_stripes.h"
#include "cli/text_encoding.h"
#include "cli/time_text.h"
#include "codec/zag5.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
struct WriteJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FileHandle file = nullptr;
  char message[256] = {};
  png_uint_32 width = 0, height = 0;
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

// Signature, header and the chunks that come before the image data.
bool writeLeadingChunks(WriteJob* job) {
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
  return true;
}

void putBigEndian(uint32_t value, uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(value >> (24 - 8 * i));
}

// One chunk: length, type, data and the CRC of type and data.
bool writeChunk(FileHandle file, const char* type, const uint8_t* data, size_t size, std::string* error) {
  uint8_t head[8], tail[4];
  putBigEndian(uint32_t(size), head);
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  // Without data crc32 would hand back its starting value.
  if (size > 0) crc = crc32(crc, data, uInt(size));
  putBigEndian(uint32_t(crc), tail);
  if (FileWrite(file, head, 8) && (size == 0 || FileWrite(file, data, size)) && FileWrite(file, tail, 4)) return true;
  *error = "cannot write the file (disk full?)";
  return false;
}

// The image data as IDAT chunks, one or more a stripe, then the end chunk.
bool writeImageData(FileHandle file, MemoryHandle picture, const DibInfo& info, const PngOutput& output,
                    std::string* error) {
  PngSourceRows rows;
  rows.bits = static_cast<const uint8_t*>(BlockLock(picture)) + info.bitsOffset;
  rows.width = uint32_t(info.width);
  rows.height = uint32_t(info.height);
  rows.bytesPerRow = info.bytesPerRow;
  PngDeflateSettings settings;
  settings.level = output.level;
  settings.threads = output.threads;
  bool ok = DeflatePngRows(
      rows, settings,
      [&](const uint8_t* data, size_t size, std::string* e) {
        // A chunk holds less than 2 GiB.
        constexpr size_t kMostInChunk = size_t(1) << 30;
        for (size_t at = 0; at < size; at += kMostInChunk)
          if (!writeChunk(file, "IDAT", data + at, std::min(kMostInChunk, size - at), e)) return false;
        return true;
      },
      error);
  BlockUnlock(picture);
  return ok && writeChunk(file, "IEND", nullptr, 0, error);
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

bool WritePng(FileHandle file, MemoryHandle picture, const PictureMeta& meta, const PngOutput& output,
              std::string* error) {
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

  WriteJob job;
  job.file = file;
  job.width = png_uint_32(info.width);
  job.height = png_uint_32(info.height);
  job.texts = texts.data();
  job.textCount = int(texts.size());
  job.meta = &meta;
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, onError, onWarning);
  if (job.png) job.info = png_create_info_struct(job.png);
  bool ok = job.png && job.info && writeLeadingChunks(&job);
  if (!ok) *error = job.png && job.info ? std::string(job.message) : "not enough memory to write the PNG file";
  png_destroy_write_struct(&job.png, &job.info);
  return ok && writeImageData(file, picture, info, output, error);
}
