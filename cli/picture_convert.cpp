/*
 * Shrinks 24-bit pictures by area averaging, one axis at a time, in integer arithmetic. The target
 * size is worked out first; then, for each target row or column, the code finds the source cells
 * it touches, weights each by its overlap and divides the sums by the source length, which equals
 * the total weight. Sources are only read, and the result is a newly created picture handed to the
 * caller.
 */
#include "cli/picture_convert.h"

#include "codec/zag5.h"

#include <vector>

namespace {
// How much of source cell i overlaps target cell j when `from` cells become `to` cells; both
// are measured in units of 1/(from*to) of the whole, so the weights of a target cell add up
// to `from`.
struct Span {
  uint32_t first;   // first source cell
  uint32_t last;    // last source cell
};

// The end is exclusive, so 1 is taken off before dividing; otherwise a cell that only touches the
// boundary would count. With 5 cells becoming 3, target 1 covers units 5 to 10, giving source
// cells 1 to 3 with overlaps 1, 3 and 1, which add up to 5.
Span spanOf(uint32_t j, uint32_t from, uint32_t to) {
  uint64_t begin = uint64_t(j) * from, end = uint64_t(j + 1) * from;
  return Span{uint32_t(begin / to), uint32_t((end - 1) / to)};
}

uint64_t overlap(uint32_t i, uint32_t j, uint32_t from, uint32_t to) {
  uint64_t sourceBegin = uint64_t(i) * to, sourceEnd = sourceBegin + to;
  uint64_t targetBegin = uint64_t(j) * from, targetEnd = targetBegin + from;
  uint64_t begin = sourceBegin > targetBegin ? sourceBegin : targetBegin;
  uint64_t end = sourceEnd < targetEnd ? sourceEnd : targetEnd;
  return end > begin ? end - begin : 0;
}

struct ChannelSums {
  uint64_t red = 0, green = 0, blue = 0;
  void add(PixelWord p, uint64_t weight) {
    red += ((p >> 16) & 0xFF) * weight;
    green += ((p >> 8) & 0xFF) * weight;
    blue += (p & 0xFF) * weight;
  }
  // Adding half the total rounds to nearest. `total` must be the sum of the weights added, which
  // keeps each channel within its 8 bits.
  PixelWord average(uint64_t total) const {
    auto round = [total](uint64_t sum) { return PixelWord((sum + total / 2) / total); };
    return round(red) << 16 | round(green) << 8 | round(blue);
  }
};

void shrinkRows(MemoryHandle source, MemoryHandle target, uint32_t width, uint32_t from, uint32_t to) {
  std::vector<PixelWord> row(width);
  std::vector<ChannelSums> sums(width);
  for (uint32_t j = 0; j < to; ++j) {
    Span span = spanOf(j, from, to);
    std::fill(sums.begin(), sums.end(), ChannelSums{});
    for (uint32_t i = span.first; i <= span.last; ++i) {
      uint64_t weight = overlap(i, j, from, to);
      GetDibRow(source, 0, i, row.data(), width);
      for (uint32_t x = 0; x < width; ++x) sums[x].add(row[x], weight);
    }
    // `row` can be reused for output here, because its source pixels are already in the sums.
    for (uint32_t x = 0; x < width; ++x) row[x] = sums[x].average(from);
    SetDibRow(target, 0, j, row.data(), width);
  }
}

void shrinkColumns(MemoryHandle source, MemoryHandle target, uint32_t height, uint32_t from, uint32_t to) {
  std::vector<PixelWord> row(from), out(to);
  for (uint32_t y = 0; y < height; ++y) {
    GetDibRow(source, 0, y, row.data(), from);
    for (uint32_t j = 0; j < to; ++j) {
      Span span = spanOf(j, from, to);
      ChannelSums sums;
      for (uint32_t i = span.first; i <= span.last; ++i) sums.add(row[i], overlap(i, j, from, to));
      out[j] = sums.average(from);
    }
    SetDibRow(target, 0, y, out.data(), to);
  }
}
}

// Rounds down: 640 x 400 with aspect 5:6 gives 533 x 400. A zero in the aspect leaves the size
// alone.
PictureSize SquarePixelSize(uint32_t width, uint32_t height, uint16_t aspectX, uint16_t aspectY) {
  PictureSize size{width, height};
  if (aspectX == 0 || aspectY == 0) return size;
  if (aspectX >= aspectY)
    size.height = uint32_t(uint64_t(height) * aspectY / aspectX);
  else
    size.width = uint32_t(uint64_t(width) * aspectX / aspectY);
  if (size.width == 0 && width > 0) size.width = 1;
  if (size.height == 0 && height > 0) size.height = 1;
  return size;
}

PictureSize ThumbnailSize(uint32_t width, uint32_t height, uint16_t aspectX, uint16_t aspectY, uint32_t longest) {
  PictureSize size = SquarePixelSize(width, height, aspectX, aspectY);
  uint32_t longer = size.width > size.height ? size.width : size.height;
  if (longer <= longest) return size;
  auto scaled = [&](uint32_t side) {
    // Rounds to nearest: 1000 x 3 with a longest side of 100 gives 100 x 0, which is then raised
    // to 100 x 1.
    uint32_t s = uint32_t((uint64_t(side) * longest + longer / 2) / longer);
    return s > 0 ? s : 1u;
  };
  return PictureSize{scaled(size.width), scaled(size.height)};
}

MemoryHandle ShrinkToSize(MemoryHandle picture, PictureSize size) {
  DibInfo info;
  GetDibInfo(picture, &info);
  uint32_t width = uint32_t(info.width), height = uint32_t(info.height);
  if (info.bitCount != 24 || size.width > width || size.height > height || size.width == 0 || size.height == 0)
    return nullptr;
  // Rows first, so that the column pass works on the fewer rows.
  MemoryHandle rows = CreateDib(width, size.height, 24);
  if (!rows) return nullptr;
  shrinkRows(picture, rows, width, height, size.height);
  MemoryHandle target = CreateDib(size.width, size.height, 24);
  if (target) shrinkColumns(rows, target, size.height, width, size.width);
  // The intermediate picture is freed whether or not the target could be created.
  FreeGlobalBlock(rows);
  return target;
}

MemoryHandle ResampleToSquarePixels(MemoryHandle picture, uint16_t aspectX, uint16_t aspectY) {
  DibInfo info;
  GetDibInfo(picture, &info);
  if (info.bitCount != 24) return nullptr;
  uint32_t width = uint32_t(info.width), height = uint32_t(info.height);
  PictureSize size = SquarePixelSize(width, height, aspectX, aspectY);
  MemoryHandle target = CreateDib(size.width, size.height, 24);
  if (!target) return nullptr;
  // At most one axis differs, so one pass is enough. If neither does, the column pass gives each
  // pixel its full weight and so copies the picture.
  if (size.height != height)
    shrinkRows(picture, target, width, height, size.height);
  else
    shrinkColumns(picture, target, height, width, size.width);
  return target;
}
