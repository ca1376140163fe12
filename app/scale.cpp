/*
 * Works out display sizes in whole numbers: an aspect ratio becomes one fraction per axis, and a
 * length is multiplied by its fraction and then by the zoom in percent.
 */
#include "app/scale.h"

#include <limits>

// For an aspect of 2 : 1, mode 0 keeps x and halves y; another mode doubles x and keeps y.
ScaleFractions AspectFractions(int aspectX, int aspectY, int adjustMode) {
  bool wide = aspectX >= aspectY;
  if (adjustMode == 0) {
    return wide ? ScaleFractions{1, 1, aspectY, aspectX} : ScaleFractions{aspectX, aspectY, 1, 1};
  }
  return wide ? ScaleFractions{aspectX, aspectY, 1, 1} : ScaleFractions{1, 1, aspectY, aspectX};
}

int64_t ScaledLength(int64_t length, int num, int den, int zoom) {
  if (den == 0) return 0;
  // With length below 2^32 and 32-bit factors, no step leaves 64 bits.
  int64_t scaled = length * num / den;
  // The first division drops its remainder before the zoom: length 5 at 1/2 and 200 percent gives
  // 2, then 4, not 5.
  return scaled * zoom / 100;
}

int ClampedScaledLength(int64_t length, int num, int den, int zoom) {
  int64_t value = ScaledLength(length, num, den, zoom);
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

bool ScaleFits32(int64_t length, int num, int den, int zoom) {
  auto fits = [](int64_t v) {
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
  };
  if (den == 0 || !fits(length)) return false;
  int64_t product = length * num;
  if (!fits(product)) return false;
  int64_t scaled = product / den;
  // The final division by 100 only makes the number smaller, so it needs no test.
  return fits(scaled * zoom);
}

void DisplayAspect(unsigned fileAspectX, unsigned fileAspectY, int* aspectX, int* aspectY) {
  if (fileAspectX == 0 || fileAspectY == 0) {
    *aspectX = 1;
    *aspectY = 1;
  } else {
    *aspectX = static_cast<int>(fileAspectX);
    *aspectY = static_cast<int>(fileAspectY);
  }
}
