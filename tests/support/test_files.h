// Shared test fixtures: scratch directories, byte files, pictures, and ZAG5 files assembled
// byte by byte.
#pragma once
#include "codec/container.h"
#include "codec/zag5.h"
#include "image/dib.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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
