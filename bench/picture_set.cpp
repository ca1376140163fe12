/*
 * Gathers the benchmark's pictures in memory as packed RGB, top row first. PNG files from a
 * directory come first, read through libpng's two-step begin and finish calls, then three pictures
 * computed from pixel coordinates. The computed ones are the same in every run, so they are there
 * even when the directory yields nothing.
 */
#include "bench/picture_set.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

bool ReadPngFile(const std::string& path, BenchPicture* picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Transparency, if any, is composed onto black.
  image.format = PNG_FORMAT_RGB;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->rgb.resize(PNG_IMAGE_SIZE(image));
  png_color black{0, 0, 0};
  bool ok = png_image_finish_read(&image, &black, picture->rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

namespace {
BenchPicture generated(const std::string& name, int width, int height, uint32_t (*colour)(int, int)) {
  BenchPicture p{name, width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The colour function returns 0xRRGGBB, so 0x336699 is stored as the bytes 0x33, 0x66, 0x99.
      uint32_t c = colour(x, y);
      uint8_t* px = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
      px[0] = uint8_t(c >> 16);
      px[1] = uint8_t(c >> 8);
      px[2] = uint8_t(c);
    }
  return p;
}

uint32_t flat(int, int) { return 0x336699; }
uint32_t noise(int x, int y) {
  // Hashes the coordinates in wrapping unsigned arithmetic instead of using a random generator, so
  // the noise repeats exactly. The caller drops the top 8 bits.
  uint32_t v = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  return v ^ (v >> 12);
}
// Diagonal stripes: every edge continues into the next row one column over.
uint32_t stripes(int x, int y) { return ((x + y) / 7) % 2 ? 0xF0E0D0 : 0x102030; }
}

std::vector<BenchPicture> LoadPictureSet(const std::string& directory) {
  std::vector<BenchPicture> pictures;
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error))
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  // Directory iteration has no specified order; sorting keeps the rows of different runs
  // comparable.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    BenchPicture p;
    p.name = file.stem().string();
    // A file that cannot be read is left out without a message.
    if (ReadPngFile(file.string(), &p) && p.width > 0 && p.height > 0) pictures.push_back(std::move(p));
  }
  pictures.push_back(generated("gen-flat", 1024, 768, flat));
  pictures.push_back(generated("gen-noise", 512, 512, noise));
  pictures.push_back(generated("gen-stripes", 1024, 768, stripes));
  return pictures;
}
