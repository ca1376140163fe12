// What travels with a picture between ZAG5 headers and PNG chunks.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct PixelAspect {
  uint16_t x;
  uint16_t y;
};

struct PictureMeta {
  std::optional<std::string> artist;    // UTF-8
  std::optional<std::string> title;     // UTF-8
  std::optional<std::string> comment;   // UTF-8
  std::optional<PixelAspect> aspect;
  std::optional<int64_t> timeStamp;     // seconds since 1970
  bool fifteenBit = false;              // only 5 bits of each channel are significant
};

// The pixel aspect of a resolution of resX by resY pixels per unit, in 16-bit parts.
PixelAspect AspectFromResolution(uint32_t resX, uint32_t resY);
