// Test pictures written and read without the tool: PNG through libpng (where the build has
// it) and BMP byte by byte.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A PNG to write: `samples` holds width x height x channels values of `bitDepth` bits, top
// row first; palette pictures hold indices and give `palette` (RGB triples) and `alpha`.
struct PngLayout {
  uint32_t width = 0, height = 0;
  int colourType = 0;   // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<uint16_t> samples;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> alpha;   // tRNS for palette pictures
  std::map<std::string, std::string> texts;   // written as iTXt when not ASCII
  uint32_t resX = 0, resY = 0;   // pHYs when non-zero
};

struct PngPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;   // 0x00RRGGBB, top row first
  std::map<std::string, std::string> texts;
  std::map<std::string, bool> textIsUtf8;   // true for iTXt
  bool hasResolution = false;
  uint32_t resX = 0, resY = 0;
  int bitDepth = 0, colourType = 0;
};

bool WriteTestPng(const std::string& path, const PngLayout& layout);
// Reads an 8-bit RGB PNG as the tool writes it; false for anything else.
bool ReadTestPng(const std::string& path, PngPicture* picture);

// An uncompressed bottom-up BMP of 1, 4, 8 or 24 bits: `values` are indices for the indexed
// depths and 0x00RRGGBB colours for 24 bits, top row first; `palette` is 0x00RRGGBB entries.
std::vector<uint8_t> BuildTestBmp(uint32_t width, uint32_t height, uint16_t bitCount,
                                  const std::vector<uint32_t>& values, const std::vector<uint32_t>& palette);
