// Shared by the image tests: temporary files, PPM reference pictures and reading a picture's
// pixels as colours whatever its depth.
#pragma once
#include "image/dib.h"
#include "platform/memory.h"
#include "tests/support/unique_dir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

inline std::string Utf8(const std::filesystem::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

inline std::string FixturePath(const char* name) {
  return Utf8(std::filesystem::path(ZAG5_SOURCE_DIR) / "tests" / "image" / "fixtures" / name);
}

// A file in a directory of its own, both removed with the object.
struct TempFile {
  std::filesystem::path directory;
  std::filesystem::path path;
  explicit TempFile(const std::vector<uint8_t>& bytes, const std::string& stem = "zag5_image_test")
      : directory(MakeUniqueDir("zag5-image")), path(directory / (stem + ".bmp")) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::string name() const { return Utf8(path); }
};

// The whole block of a picture, or nothing for a null handle.
inline std::vector<uint8_t> BlockBytes(MemoryHandle h) {
  if (!h) return {};
  const uint8_t* p = static_cast<const uint8_t*>(BlockLock(h));
  std::vector<uint8_t> bytes(p, p + BlockSize(h));
  BlockUnlock(h);
  return bytes;
}

struct RgbPicture {
  uint32_t width = 0, height = 0;
  std::vector<PixelWord> pixels;   // top row first
};

// Plain (P3) PPM with maxval 255, as the fixture script writes it.
inline RgbPicture ReadPlainPpm(const std::string& path) {
  RgbPicture picture;
  std::ifstream in(std::filesystem::u8path(path));
  std::string magic;
  unsigned maxval = 0;
  in >> magic >> picture.width >> picture.height >> maxval;
  if (magic != "P3" || maxval != 255) return RgbPicture{};
  for (uint64_t i = 0; i < uint64_t(picture.width) * picture.height; ++i) {
    unsigned r, g, b;
    if (!(in >> r >> g >> b)) return RgbPicture{};
    picture.pixels.push_back(PixelWord(r << 16 | g << 8 | b));
  }
  return picture;
}

// The colour of a pixel: through the colour table for indexed pictures. An index past the
// table reads as 0xFF000000, which no real colour equals.
inline PixelWord ColourAt(MemoryHandle h, uint32_t x, uint32_t y) {
  DibInfo info;
  GetDibInfo(h, &info);
  uint32_t value = GetDibPixel(h, x, y);
  if (info.bitCount > 8) return value;
  const uint8_t* p = static_cast<const uint8_t*>(BlockLock(h));
  uint32_t headerSize = p[0] | p[1] << 8;
  uint32_t entries = (info.bitsOffset - headerSize) / 4;
  PixelWord colour = 0xFF000000u;
  if (value < entries) {
    const uint8_t* e = p + headerSize + 4 * value;
    colour = PixelWord(e[2] << 16 | e[1] << 8 | e[0]);
  }
  BlockUnlock(h);
  return colour;
}

}  // namespace testsupport
