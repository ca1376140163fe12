/*
 * Writes and reads PNG files through libpng for the tests. The writer packs samples into row
 * bytes, turns the palette and texts into libpng's structs and passes it all to writeRows; the
 * reader lets readRows fill its buffers, then joins the bytes into pixels and copies out texts and
 * resolution. libpng reports an error by jumping back to a setjmp point, so the two helpers hold
 * that point and declare no locals with destructors. The public functions own the buffers, the
 * file and the libpng structs, which must outlive the helper call.
 */
#include "tests/cli/picture_fixtures.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {
// The loop variable is unsigned because a signed char would never reach 0x80. The answer picks the
// chunk: tEXt is Latin-1, so UTF-8 bytes from 0x80 up would be misread there.
bool isAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

int channelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;   // palette indices
  }
}

// Packs samples of any bit depth into PNG row bytes, most significant bits first.
std::vector<png_byte> packRow(const PngLayout& layout, uint32_t y) {
  int channels = channelsOf(layout.colourType);
  size_t count = size_t(layout.width) * size_t(channels);
  // The bit count is rounded up to whole bytes: 23 one-bit samples take (23 + 7) / 8 = 3 bytes.
  // The zero fill matters, since small samples are ORed in and the padding bits stay 0.
  std::vector<png_byte> row((count * size_t(layout.bitDepth) + 7) / 8, 0);
  for (size_t i = 0; i < count; ++i) {
    uint16_t v = layout.samples[size_t(y) * count + i];
    if (layout.bitDepth == 16) {
      // PNG stores 16-bit samples high byte first: 0x1234 becomes 0x12, 0x34.
      row[2 * i] = png_byte(v >> 8);
      row[2 * i + 1] = png_byte(v);
    } else {
      size_t bit = i * size_t(layout.bitDepth);
      // At 4 bits, sample 0 shifts left by 4 and sample 1 by 0, filling one byte from the top.
      // Depths of 1, 2, 4 and 8 divide a byte evenly, so no sample crosses into the next. A value
      // too large for its depth would spill into its neighbour's bits.
      row[bit / 8] |= png_byte(v << (8 - layout.bitDepth - bit % 8));
    }
  }
  return row;
}

bool writeRows(png_structp png, png_infop info, FILE* f, const PngLayout& layout, png_bytep* rows, png_textp texts,
               int textCount, png_colorp palette, int paletteCount) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (paletteCount > 0) png_set_PLTE(png, info, palette, paletteCount);
  if (!layout.alpha.empty())
    png_set_tRNS(png, info, const_cast<png_bytep>(layout.alpha.data()), int(layout.alpha.size()), nullptr);
  if (textCount > 0) png_set_text(png, info, texts, textCount);
  if (layout.resX && layout.resY) png_set_pHYs(png, info, layout.resX, layout.resY, PNG_RESOLUTION_UNKNOWN);
  // This writes the chunks that come before the image data, so the setters above have to run
  // first.
  png_write_info(png, info);
  // Takes whole rows even for an interlaced picture; libpng splits them into the Adam7 passes
  // itself.
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

bool readRows(png_structp png, png_infop info, FILE* f, PngPicture* out, std::vector<png_byte>* buffer,
              std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_read_info(png, info);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  out->bitDepth = png_get_bit_depth(png, info);
  out->colourType = png_get_color_type(png, info);
  // The buffer below is sized for three bytes a pixel, so any other layout has to be turned away
  // before the rows are read.
  if (out->bitDepth != 8 || out->colourType != PNG_COLOR_TYPE_RGB) return false;
  buffer->resize(size_t(out->width) * 3 * out->height);
  rows->resize(out->height);
  for (uint32_t y = 0; y < out->height; ++y) (*rows)[y] = buffer->data() + size_t(y) * out->width * 3;
  png_read_image(png, rows->data());
  // Reads the chunks after the image data into info as well, so texts stored there are found too.
  png_read_end(png, info);
  return true;
}
}

bool WriteTestPng(const std::string& path, const PngLayout& layout) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<std::vector<png_byte>> packed;
  std::vector<png_bytep> rows;
  for (uint32_t y = 0; y < layout.height; ++y) packed.push_back(packRow(layout, y));
  for (auto& r : packed) rows.push_back(r.data());
  std::vector<png_color> palette;
  for (size_t i = 0; i + 2 < layout.palette.size(); i += 3)
    palette.push_back(png_color{layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
  std::vector<std::string> keys, values;
  for (const auto& [k, v] : layout.texts) {
    keys.push_back(k);
    values.push_back(v);
  }
  std::vector<png_text> texts(keys.size());
  // The pointers are taken only now that both vectors are full: growing them moves the strings,
  // and a short string keeps its characters inside the object.
  for (size_t i = 0; i < keys.size(); ++i) {
    texts[i] = png_text{};
    bool ascii = isAscii(values[i]);
    texts[i].compression = ascii ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
    texts[i].key = keys[i].data();
    texts[i].text = values[i].data();
    (ascii ? texts[i].text_length : texts[i].itxt_length) = values[i].size();
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = writeRows(png, info, f, layout, rows.data(), texts.data(), int(texts.size()), palette.data(),
                      int(palette.size()));
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return ok;
}

bool ReadTestPng(const std::string& path, PngPicture* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<png_byte> buffer;
  std::vector<png_bytep> rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = readRows(png, info, f, out, &buffer, &rows);
  if (ok) {
    out->pixels.resize(size_t(out->width) * out->height);
    for (size_t i = 0; i < out->pixels.size(); ++i)
      out->pixels[i] = uint32_t(buffer[3 * i]) << 16 | uint32_t(buffer[3 * i + 1]) << 8 | buffer[3 * i + 2];
    png_textp texts = nullptr;
    // The texts belong to info, so they are copied into the maps before the read struct is
    // destroyed. If a key occurs twice, the last text wins.
    int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
      out->texts[texts[i].key] = texts[i].text;
      // Both iTXt constants, plain and compressed, are above those of tEXt and zTXt, so one
      // comparison covers them.
      out->textIsUtf8[texts[i].key] = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE;
    }
    int unit;
    out->hasResolution = png_get_pHYs(png, info, &out->resX, &out->resY, &unit) != 0;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return ok;
}
