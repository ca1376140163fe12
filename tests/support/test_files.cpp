/*
 * Builds the inputs that tests hand to the library and turns results back into forms they can
 * compare. Pictures start as a colour function, become DIB handles row by row, and come back as
 * pixel vectors, top row first. ZAG5 files are written field by field, independently of the
 * library's own save code, so a test can also give a block a length that doesn't match its
 * payload. Handles returned from here belong to the caller, while a ScratchDir deletes its
 * directory when it goes out of scope.
 */
#include "tests/support/test_files.h"

#include "tests/support/unique_dir.h"

#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {
// Going through u8string makes the path decode as UTF-8 on every system, where a plain char string
// would be read in the system's own narrow encoding.
fs::path fromUtf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }
std::string toUtf8(const fs::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}
}

ScratchDir::ScratchDir() : root_(MakeUniqueDir("zag5-test")) {}

ScratchDir::~ScratchDir() {
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string ScratchDir::path(const std::string& name) const {
  return toUtf8(root_ / fromUtf8(name));
}

// A file that can't be opened gives an empty vector, the same as an empty file.
Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(fromUtf8(path), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(fromUtf8(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

MemoryHandle MakePicture(int width, int height, const std::function<PixelWord(int, int)>& colour) {
  MemoryHandle picture = CreateDib(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24);
  // The spare element keeps row.data() pointing at real storage even for a width of 0.
  std::vector<PixelWord> row(static_cast<size_t>(width) + 1);
  for (int y = 0; y < height; ++y) {
    // The mask clears the top byte, which a colour function such as HashNoise fills too.
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = colour(x, y) & 0xFFFFFFu;
    SetDibRow(picture, 0, static_cast<uint32_t>(y), row.data(), static_cast<uint32_t>(width));
  }
  return picture;
}

std::vector<PixelWord> PicturePixels(MemoryHandle picture) {
  DibInfo info;
  GetDibInfo(picture, &info);
  std::vector<PixelWord> pixels(static_cast<size_t>(info.width) * static_cast<size_t>(info.height));
  for (int y = 0; y < info.height; ++y)
    GetDibRow(picture, 0, static_cast<uint32_t>(y), pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(info.width),
              static_cast<uint32_t>(info.width));
  return pixels;
}

std::vector<PixelWord> KeptAtDepth(std::vector<PixelWord> pixels, uint16_t depth) {
  // Clears the low three bits of each channel: 0x3366CC and 0x3366CD both become 0x3060C8.
  if (depth == 15)
    for (PixelWord& p : pixels) p &= 0xF8F8F8u;
  return pixels;
}

PixelWord HashNoise(int x, int y) {
  // Unsigned arithmetic wraps, so negative coordinates are well defined too.
  uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 2246822519u;
  h ^= h >> 15;
  h *= 2654435761u;
  return PixelWord(h ^ (h >> 13));
}

Picture FilledPicture(int32_t width, int32_t height, PixelWord colour) {
  return Picture{width, height, std::vector<PixelWord>(size_t(width) * size_t(height), colour)};
}

Picture DrawnPicture(int32_t width, int32_t height, const DrawnColour& colour, unsigned seed) {
  // One generator serves all pixels in row order, so a colour function that draws a different
  // number of values changes every later pixel that uses it.
  std::mt19937 rng(seed);
  Picture p = FilledPicture(width, height, 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) p.pixels[size_t(y) * size_t(width) + size_t(x)] = colour(x, y, rng);
  return p;
}

MemoryHandle DibOf(const Picture& picture) {
  MemoryHandle dib = CreateDib(uint32_t(picture.width), uint32_t(picture.height), 24);
  for (int32_t y = 0; y < picture.height; ++y)
    SetDibRow(dib, 0, uint32_t(y), &picture.pixels[size_t(y) * size_t(picture.width)], uint32_t(picture.width));
  return dib;
}

Picture PictureOf(MemoryHandle dib) {
  DibInfo info;
  GetDibInfo(dib, &info);
  return Picture{info.width, info.height, PicturePixels(dib)};
}

SaveInfo MakeSaveInfo(MemoryHandle picture, const char* blockType, uint16_t depth) {
  SaveInfo info{};
  info.picture = picture;
  info.depth = depth;
  info.aspectX = 1;
  info.aspectY = 1;
  // Copies four characters and the terminating null, so blockType must be a four-letter string.
  std::memcpy(info.blockType, blockType, 5);
  return info;
}

namespace {
void put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, uint16_t(v >> 16));
  put16(b, uint16_t(v));
}
// Pads with spaces or cuts to exactly `width` bytes, with no terminator: "sub" at width 8 gets
// five spaces.
void putText(Bytes& b, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < text.size() ? uint8_t(text[i]) : uint8_t(' '));
}
}

Bytes BuildBlock(const BlockLayout& block) {
  Bytes b;
  putText(b, block.type, 4);
  // Only a type starting with a capital letter gets the full header; any other is just type,
  // length and payload.
  bool withHeader = !block.type.empty() && block.type[0] >= 'A' && block.type[0] <= 'Z';
  uint32_t length = static_cast<uint32_t>((withHeader ? kBlockHeaderSize : kBlockEntrySize) + block.payload.size());
  // An override of 0 counts as one; only a negative value selects the computed length, which
  // includes the type and length fields themselves.
  put32(b, block.lengthOverride >= 0 ? static_cast<uint32_t>(block.lengthOverride) : length);
  if (withHeader) {
    put16(b, block.flag);
    put16(b, block.width);
    put16(b, block.height);
    put16(b, block.x);
    put16(b, block.y);
    put32(b, block.value);
    put32(b, block.reserved);
  }
  b.insert(b.end(), block.payload.begin(), block.payload.end());
  return b;
}

Bytes BuildZag5File(const FileLayout& layout) {
  Bytes b = layout.prefix;
  size_t start = b.size();
  b.insert(b.end(), {'Z', '5', 'D', 'T'});
  putText(b, layout.artist, 18);
  putText(b, layout.subtitle, 8);
  b.insert(b.end(), {13, 10});
  putText(b, layout.title, 30);
  b.insert(b.end(), {13, 10});
  putText(b, layout.saver, 30);
  b.insert(b.end(), {13, 10, 0x1A, layout.headerByte});
  put16(b, layout.headerFlags);
  put16(b, layout.number);
  put32(b, layout.timeStamp);
  // Counted from the "Z5DT" mark, not from the prefix; the 1 is the comment's terminating null.
  put32(b, static_cast<uint32_t>(kFileHeaderSize + 1 + layout.comment.size()));
  put16(b, layout.depth);
  put16(b, layout.aspectX);
  put16(b, layout.aspectY);
  put16(b, layout.width);
  put16(b, layout.height);
  put32(b, layout.headerWord);
  (void)start;
  if (layout.headerFlags & 1) b.insert(b.end(), layout.paletteExtension.begin(), layout.paletteExtension.end());
  b.insert(b.end(), layout.comment.begin(), layout.comment.end());
  b.push_back(0);
  for (const BlockLayout& block : layout.blocks) {
    Bytes bytes = BuildBlock(block);
    b.insert(b.end(), bytes.begin(), bytes.end());
  }
  // The end entry is eight zero bytes, the size of a type and a length.
  if (layout.endEntry) b.insert(b.end(), 8, 0);
  return b;
}

// Skips the comment up to its null, after which the block starts; with an empty comment that is
// kFileHeaderSize + 1. The file must have no prefix or palette extension, and its block must have
// the full header. The stored length runs from the block's first byte, so it also marks the
// payload's end.
Bytes SavedPayload(const Bytes& file) {
  size_t at = kFileHeaderSize;
  while (at < file.size() && file[at] != 0) ++at;
  size_t block = at + 1;
  uint32_t length = ReadBigEndian32(file.data() + block + 4);
  return Bytes(file.begin() + static_cast<long>(block + kBlockHeaderSize), file.begin() + static_cast<long>(block + length));
}
