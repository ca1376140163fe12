// Changes to whole pictures: resampling to square pixels the way the viewer corrects the
// pixel aspect, and shrinking to thumbnails. Widening indexed pictures is the image layer's.
#pragma once
#include "platform/memory.h"

#include <cstdint>

struct PictureSize {
  uint32_t width;
  uint32_t height;
};

// The size with square pixels: the pixel aspect x:y is applied by shrinking one axis and
// keeping the other, as the viewer's "shrink to fit" does; never below one pixel.
PictureSize SquarePixelSize(uint32_t width, uint32_t height, uint16_t aspectX, uint16_t aspectY);
// A new 24-bit picture of that size, each pixel the area average of the pixels it covers;
// null when memory runs out.
MemoryHandle ResampleToSquarePixels(MemoryHandle picture, uint16_t aspectX, uint16_t aspectY);

// The size of a thumbnail: the square-pixel size, shrunk (never enlarged) so that its longer
// side is at most `longest`; never below one pixel.
PictureSize ThumbnailSize(uint32_t width, uint32_t height, uint16_t aspectX, uint16_t aspectY, uint32_t longest);
// A new 24-bit picture of at most the picture's size, each pixel the area average of the
// pixels it covers; null when memory runs out or the size is larger than the picture's.
MemoryHandle ShrinkToSize(MemoryHandle picture, PictureSize size);
