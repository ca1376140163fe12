// The display's scale arithmetic: the aspect fractions and the scaled sizes. Free of window
// handles, so it is tested natively as well as under Wine.
#pragma once
#include <cstdint>

struct ScaleFractions {
  int xNum, xDen, yNum, yDen;
};

// The fractions that correct a pixel aspect of aspectX : aspectY; adjustMode 0 shrinks one
// axis, any other value enlarges one.
ScaleFractions AspectFractions(int aspectX, int aspectY, int adjustMode);

// ((length * num) / den * zoom) / 100, left to right, each division truncating toward zero,
// worked in 64 bits so that no step wraps. A zero denominator gives 0.
int64_t ScaledLength(int64_t length, int num, int den, int zoom);
// The same, clamped to what a signed 32-bit size can hold.
int ClampedScaledLength(int64_t length, int num, int den, int zoom);
// True when every intermediate product and the result fit a signed 32-bit number, i.e. the
// 32-bit order of operations gives the exact answer.
bool ScaleFits32(int64_t length, int num, int den, int zoom);

// The aspect a picture is shown at: a file's own ratio, or 1 : 1 when either part is 0.
void DisplayAspect(unsigned fileAspectX, unsigned fileAspectY, int* aspectX, int* aspectY);
