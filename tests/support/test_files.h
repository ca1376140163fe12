// Shared test fixtures: scratch directories, byte files, pictures, and ZAG5 files assembled
// byte by byte.
#pragma once
#include "codec/container.h"
#include "codec/zag5.h"
#include "image/dib.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A directory of its own for each test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string path(const std::string& name) const;

 private:
  std::filesystem::path root_;
};

Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);

// A 24-bit picture whose pixel (x, y) is colour(x, y).
MemoryHandle MakePicture(int width, int height, const std::function<PixelWord(int, int)>& colour);
// Every pixel, top row first.
std::vector<PixelWord> PicturePixels(MemoryHandle picture);
// Only the bits a depth-15 file keeps (5 of each channel's 8); a depth-24 picture as it is.
std::vector<PixelWord> KeptAtDepth(std::vector<PixelWord> pixels, uint16_t depth);

// A picture of the test tables, drawn by MakePicture.
struct PictureCase {
  const char* name;
  int width, height;
  std::function<PixelWord(int, int)> colour;
};
// Hashed noise: every bit of every channel busy, the same picture on every run.
PixelWord HashNoise(int x, int y);

// Four colours, the last two one step apart, and bands of three pixels of them along v.
inline constexpr PixelWord kFourColours[] = {0x000000, 0xFFFFFF, 0x3366CC, 0x3366CD};
inline PixelWord FourColourBand(int v) { return kFourColours[((v % 12 + 12) % 12) / 3]; }

// A picture kept in the test as pixels, top row first, drawn with a seeded generator.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<PixelWord> pixels;
  PixelWord at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
using DrawnColour = std::function<PixelWord(int32_t x, int32_t y, std::mt19937& rng)>;
// A picture of the test tables, drawn by DrawnPicture.
struct DrawnCase {
  const char* name;
  int32_t width, height;
  DrawnColour colour;
};
Picture FilledPicture(int32_t width, int32_t height, PixelWord colour);
Picture DrawnPicture(int32_t width, int32_t height, const DrawnColour& colour, unsigned seed);
// The picture as a new 24-bit DIB, and a DIB's pixels as a picture.
MemoryHandle DibOf(const Picture& picture);
Picture PictureOf(MemoryHandle dib);

// A SaveInfo for a picture with the given coding and depth and otherwise empty texts.
SaveInfo MakeSaveInfo(MemoryHandle picture, const char* blockType, uint16_t depth);

// ZAG5 files put together field by field.
struct BlockLayout {
  std::string type;   // four bytes
  uint16_t flag = 0, width = 0, height = 0, x = 0, y = 0;
  uint32_t value = 0, reserved = 0;
  Bytes payload;
  int64_t lengthOverride = -1;   // the length field when not the true length
};

struct FileLayout {
  Bytes prefix;   // 0 or 128 bytes
  std::string artist = "artist", subtitle = "sub", title = "title", saver = "saver";
  uint8_t headerByte = 0;
  uint16_t headerFlags = 0, number = 7;
  uint32_t timeStamp = 0x12345678;
  uint16_t depth = 24, aspectX = 1, aspectY = 1, width = 4, height = 2;
  uint32_t headerWord = 0;
  Bytes paletteExtension;   // written when headerFlags bit 0 is set
  std::string comment;
  std::vector<BlockLayout> blocks;
  bool endEntry = true;
};

Bytes BuildZag5File(const FileLayout& layout);
// One block's bytes as they stand in a file: type, length, header and payload.
Bytes BuildBlock(const BlockLayout& block);

// The payload of the one block of a file the library saved.
Bytes SavedPayload(const Bytes& file);
