// The pictures a benchmark run measures, all in memory before the first measurement.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BenchPicture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;   // top row first, 3 bytes a pixel: red, green, blue
};

// Every PNG in `directory` (sorted by name), then the generated extremes.
std::vector<BenchPicture> LoadPictureSet(const std::string& directory);
bool ReadPngFile(const std::string& path, BenchPicture* picture);

// The photographs of the set, by name: the sample photographs, not the scanned text page.
inline bool IsPhotograph(const std::string& name) { return name.rfind("skimage-", 0) == 0 && name != "skimage-page"; }
