// Arbitrary bytes read as a picture description, saved in the coding and at the depth it
// names and loaded back: the loaded canvas must hold the picture at its place, exactly at depth 24 and
// with the low three bits of each channel cleared at depth 15.
//
// Input: width (0..31, low five bits) and Z5SS in the top bit, height (0..31) and depth 15
// in the top bit, a byte of palette size (1..8, low three bits) and
// block place (x and y 0..3, next four bits), the palette's colours (three bytes each), then
// pixels as runs: each byte is a palette index (low three bits) repeated 1..32 times, the run
// bytes taken over again from the first when they run out. Few colours, long runs and
// repeating patterns make the chains, cache hits and escapes of both codings happen.
#include "codec/zag5.h"
#include "fuzz/fuzz_support.h"
#include "image/dib.h"
#include "platform/memory.h"

#include <cstring>
#include <vector>

namespace {
struct Description {
  uint32_t width = 0, height = 0;
  const char* type = "Z5SF";
  uint16_t depth = 24;
  uint16_t blockX = 0, blockY = 0;
  std::vector<PixelWord> pixels;   // top row first
};

Description describe(const uint8_t* data, size_t size) {
  Description d;
  if (size < 3) return d;
  // Small canvases reach every path of the codings; larger ones only cost time.
  d.width = data[0] & 31;
  d.height = data[1] & 31;
  d.type = data[0] & 0x80 ? "Z5SS" : "Z5SF";
  d.depth = data[1] & 0x80 ? 15 : 24;
  size_t colours = (data[2] & 7) + 1;
  d.blockX = (data[2] >> 3) & 3;
  d.blockY = (data[2] >> 5) & 3;
  size_t at = 3;
  std::vector<PixelWord> palette(colours, 0);
  for (size_t i = 0; i < colours && at + 3 <= size; ++i, at += 3)
    palette[i] = PixelWord(data[at]) << 16 | PixelWord(data[at + 1]) << 8 | data[at + 2];
  size_t count = size_t(d.width) * d.height;
  d.pixels.reserve(count);
  size_t runBytes = size > at ? size - at : 0;
  for (size_t i = 0; d.pixels.size() < count; ++i) {
    uint8_t code = runBytes ? data[at + i % runBytes] : 0;
    PixelWord colour = palette[(code & 7) % colours];
    for (int r = 0; r <= code >> 3 && d.pixels.size() < count; ++r) d.pixels.push_back(colour);
  }
  return d;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFile saved("roundtrip", ".Z5");
  const std::string saveName = saved.path.substr(0, saved.path.size() - 3) + ".bmp";
  Description d = describe(data, size);
  long live = LiveBlockCount();

  MemoryHandle picture = CreateDib(d.width, d.height, 24);
  FUZZ_REQUIRE(picture);
  for (uint32_t y = 0; y < d.height; ++y) SetDibRow(picture, 0, y, d.pixels.data() + size_t(y) * d.width, d.width);

  SaveInfo info{};
  info.picture = picture;
  info.depth = d.depth;
  info.aspectX = info.aspectY = 1;
  std::memcpy(info.blockType, d.type, 5);
  info.blockX = d.blockX;
  info.blockY = d.blockY;
  FUZZ_REQUIRE(SavePicture(saveName.c_str(), &info, kFlagSynchronous, nullptr) == kResultOk);

  LoadInfo loaded;
  FUZZ_REQUIRE(LoadPicture(saved.path.c_str(), &loaded, kFlagSynchronous, nullptr) == kResultOk);
  MemoryHandle back = loaded.picture;
  FUZZ_REQUIRE(loaded.width == d.blockX + d.width && loaded.height == d.blockY + d.height);
  FUZZ_REQUIRE(loaded.depth == d.depth);
  PixelWord mask = d.depth == 15 ? 0xF8F8F8 : 0xFFFFFF;
  std::vector<PixelWord> row(loaded.width + 1);
  for (uint32_t y = 0; y < loaded.height; ++y) {
    GetDibRow(back, 0, y, row.data(), loaded.width);
    for (uint32_t x = 0; x < loaded.width; ++x) {
      bool inBlock = x >= d.blockX && y >= d.blockY;
      PixelWord want = inBlock ? d.pixels[size_t(y - d.blockY) * d.width + (x - d.blockX)] & mask : 0;
      FUZZ_REQUIRE(row[x] == want);
    }
  }
  FreeGlobalBlock(back);
  FreeGlobalBlock(loaded.comment);
  FreeGlobalBlock(picture);
  FUZZ_REQUIRE(LiveBlockCount() == live);
  return 0;
}
