#include "cli/picture_meta.h"

#include <numeric>

PixelAspect AspectFromResolution(uint32_t resX, uint32_t resY) {
  if (resX == 0 || resY == 0) return PixelAspect{1, 1};
  // A pixel's width is 1/resX and its height 1/resY, so width : height is resY : resX.
  uint64_t x = resY, y = resX;
  uint64_t divisor = std::gcd(x, y);
  x /= divisor;
  y /= divisor;
  uint64_t larger = x > y ? x : y;
  if (larger > 65535) {
    x = (x * 65535 + larger / 2) / larger;
    y = (y * 65535 + larger / 2) / larger;
  }
  if (x == 0) x = 1;
  if (y == 0) y = 1;
  return PixelAspect{uint16_t(x), uint16_t(y)};
}
