// Writes the seed inputs of the fuzz targets: ZAG5 files our own encoder saves (both codings,
// both depths, a few pictures and placements), variants of them that use the rarer parts of
// the container, the BMP fixtures, and a few picture descriptions for the round trip.
//
//   zag5_make_corpus OUTPUT_DIR BMP_FIXTURE_DIR
//
// OUTPUT_DIR receives load/, header/, bmp/, roundtrip/, dib/ (the BMP fixtures without their
// file header, as a paste receives them) and step/ (saved files behind a quit or pause at a step).
#include "codec/container.h"
#include "codec/zag5.h"
#include "image/dib.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {
constexpr size_t kBmpFileHeaderSize = 14;

Bytes readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Picture {
  const char* name;
  int width, height;
  std::function<PixelWord(int, int)> colour;
};

// Small pictures, each of which drives another part of the codings.
const Picture kPictures[] = {
    {"black", 2, 2, [](int, int) { return PixelWord(0); }},
    {"red", 1, 1, [](int, int) { return PixelWord(0xFF0000); }},
    {"diagonals", 16, 8, [](int x, int y) { return (x + y) % 4 < 2 ? PixelWord(0x2040C0) : PixelWord(0xF0E010); }},
    {"columns", 12, 6, [](int x, int) { return x % 2 ? PixelWord(0xFFFFFF) : PixelWord(0x000080); }},
    {"noise", 9, 7, [](int x, int y) { return PixelWord((x * 2654435761u) ^ (y * 40503u)) & 0xFFFFFF; }},
    {"gradient", 33, 3, [](int x, int y) { return PixelWord(x * 7 << 16 | y * 60 << 8 | ((x * y) & 0xFF)); }},
    {"wide", 40, 1, [](int x, int) { return PixelWord(x / 5 * 0x202020); }},
};

MemoryHandle makePicture(const Picture& p) {
  MemoryHandle picture = CreateDib(uint32_t(p.width), uint32_t(p.height), 24);
  std::vector<PixelWord> row(size_t(p.width) + 1);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) row[size_t(x)] = p.colour(x, y);
    SetDibRow(picture, 0, uint32_t(y), row.data(), uint32_t(p.width));
  }
  return picture;
}

// Saves through the library and returns the file's bytes, or nothing on failure.
Bytes save(const fs::path& scratch, MemoryHandle picture, const char* type, uint16_t depth, uint16_t x, uint16_t y,
           const char* comment) {
  SaveInfo info{};
  info.picture = picture;
  info.depth = depth;
  info.aspectX = info.aspectY = 1;
  std::memcpy(info.blockType, type, 5);
  info.blockX = x;
  info.blockY = y;
  std::string text = comment;
  info.comment = text.data();
  fs::path name = scratch / "seed.bmp";
  if (SavePicture(name.string().c_str(), &info, kFlagSynchronous, nullptr) != kResultOk) return {};
  Bytes bytes = readAll(scratch / "seed.Z5");
  fs::remove(scratch / "seed.Z5");
  return bytes;
}

// Offset of the first block of a file without prefix or palette extension.
size_t firstBlock(const Bytes& file) {
  size_t at = kFileHeaderSize;
  while (at < file.size() && file[at] != 0) ++at;
  return at + 1;
}

Bytes blockHeader(const char* type, uint32_t length) {
  Bytes b(type, type + 4);
  for (int i = 3; i >= 0; --i) b.push_back(uint8_t(length >> (8 * i)));
  return b;
}

// The rarer parts of the container, each spliced into a saved file.
void writeVariants(const fs::path& dir, const std::string& stem, const Bytes& file) {
  size_t block = firstBlock(file);
  Bytes prefixed(kPrefixSize + file.size(), 0x5A);
  std::copy(file.begin(), file.end(), prefixed.begin() + kPrefixSize);
  writeAll(dir / (stem + "-prefix"), prefixed);

  Bytes palette = file;
  palette[99] |= 1;
  Bytes extension = {2, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  palette.insert(palette.begin() + kFileHeaderSize, extension.begin(), extension.end());
  writeAll(dir / (stem + "-palette"), palette);

  // Blocks the load skips: one without a block header, one with an unknown type.
  Bytes skipped = file;
  Bytes plain = blockHeader("note", 12);
  plain.insert(plain.end(), {'a', 'b', 'c', 'd'});
  Bytes unknown = blockHeader("ABCD", 26);
  unknown.resize(26, 0);
  skipped.insert(skipped.begin() + long(block), unknown.begin(), unknown.end());
  skipped.insert(skipped.begin() + long(block), plain.begin(), plain.end());
  writeAll(dir / (stem + "-skipped"), skipped);

  // The same block twice, the second one moved right by one column on a wider canvas.
  Bytes twice(file.begin(), file.end() - 8);
  Bytes again(file.begin() + long(block), file.end() - 8);
  again[15] = uint8_t(again[15] + 1);
  twice.insert(twice.end(), again.begin(), again.end());
  twice.insert(twice.end(), 8, 0);
  twice[117] = uint8_t(twice[117] + 1);
  writeAll(dir / (stem + "-twice"), twice);
}

void writeRoundTripSeeds(const fs::path& dir) {
  const Bytes seeds[] = {
      {4, 3, 0x01, 0xFF, 0, 0, 0, 0, 0xFF, 0x08, 0x01, 0x10, 0x00},
      {0x90, 8, 0x03, 0x20, 0x40, 0xC0, 0xF0, 0xE0, 0x10, 0x12, 0x34, 0x56, 0, 0, 0, 0x09, 0x0A, 0x1B, 0xFF, 0x02, 0x33},
      {0x9F, 0x85, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 0x07, 0x16,
       0x25, 0x34, 0x43, 0x52, 0x61, 0x70},
      {1, 0x9F, 0x00, 0x80, 0x80, 0x80},
      {31, 0x81, 0x02, 0xFF, 0xFF, 0xFF, 0x07, 0x07, 0x07, 0, 0, 0, 0x00, 0x01, 0x02, 0x01, 0x00},
      {0, 0, 0x00},
      {0x80, 0x80, 0x00},
  };
  int n = 0;
  for (const Bytes& seed : seeds) writeAll(dir / ("description-" + std::to_string(++n)), seed);
}
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR BMP_FIXTURE_DIR\n", argv[0]);
    return 2;
  }
  fs::path out(argv[1]);
  for (const char* sub : {"load", "header", "bmp", "roundtrip", "dib", "step"}) fs::create_directories(out / sub);
  fs::path scratch = out / "scratch";
  fs::create_directories(scratch);

  int files = 0;
  for (const Picture& p : kPictures) {
    MemoryHandle picture = makePicture(p);
    for (const char* type : {"Z5SF", "Z5SS"}) {
      for (uint16_t depth : {uint16_t(24), uint16_t(15)}) {
        bool placed = std::strcmp(p.name, "diagonals") == 0;
        Bytes file = save(scratch, picture, type, depth, placed ? 3 : 0, placed ? 2 : 0, depth == 15 ? "" : "seed");
        if (file.empty()) {
          std::fprintf(stderr, "zag5_make_corpus: saving %s failed\n", p.name);
          return 1;
        }
        std::string stem = std::string(p.name) + "-" + type + "-" + std::to_string(depth);
        writeAll(out / "load" / stem, file);
        writeAll(out / "header" / stem, file);
        files += 2;
        if (depth == 24) {
          // Every action, at a step inside the rows and at one past the end.
          for (uint8_t action = 0; action < 4; ++action) {
            Bytes stepped = {action, uint8_t(action == 3 ? 200 : 4 + action)};
            stepped.insert(stepped.end(), file.begin(), file.end());
            writeAll(out / "step" / (stem + "-" + std::to_string(action)), stepped);
            ++files;
          }
        }
        if (depth == 24 && (std::strcmp(p.name, "noise") == 0 || std::strcmp(p.name, "diagonals") == 0)) {
          writeVariants(out / "load", stem, file);
          writeVariants(out / "header", stem, file);
          files += 8;
        }
      }
    }
    FreeGlobalBlock(picture);
  }
  fs::remove_all(scratch);

  for (const auto& entry : fs::directory_iterator(fs::path(argv[2])))
    if (entry.path().extension() == ".bmp") {
      fs::copy_file(entry.path(), out / "bmp" / entry.path().filename(), fs::copy_options::overwrite_existing);
      Bytes bmp = readAll(entry.path());
      if (bmp.size() > kBmpFileHeaderSize) writeAll(out / "dib" / entry.path().filename(), Bytes(bmp.begin() + kBmpFileHeaderSize, bmp.end()));
      files += 2;
    }
  writeRoundTripSeeds(out / "roundtrip");
  std::printf("zag5_make_corpus: %d seed files in %s\n", files + 7, out.string().c_str());
  return 0;
}
