// The BMP reader on arbitrary bytes: a picture, when it gives one, is a plain packed picture
// that lies wholly inside its block, and every pixel of it can be read.
#include "fuzz/fuzz_support.h"
#include "image/bmp_reader.h"
#include "image/dib_layout.h"
#include "platform/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFile file("bmp", ".bmp");
  fuzz::WriteScratch(file.path, data, size);
  long live = LiveBlockCount();
  MemoryHandle picture = LoadBmpHandle(file.path.c_str());
  if (picture) {
    const uint8_t* bytes = static_cast<const uint8_t*>(BlockLock(picture));
    DibLayout layout;
    FUZZ_REQUIRE(ReadDibLayout(bytes, BlockSize(picture), &layout));
    FUZZ_REQUIRE(ReadLe32(bytes) == kDibHeaderSize);
    FUZZ_REQUIRE(layout.bitCount == 1 || layout.bitCount == 4 || layout.bitCount == 8 || layout.bitCount == 24);
    FUZZ_REQUIRE(layout.width > 0 && layout.height > 0);
    BlockUnlock(picture);
    uint64_t sum = 0;
    for (uint32_t y = 0; y < layout.height; ++y)
      for (uint32_t x = 0; x < layout.width; ++x) sum += GetDibPixel(picture, x, y);
    (void)sum;
    FreeGlobalBlock(picture);
  }
  FUZZ_REQUIRE(LiveBlockCount() == live);
  return 0;
}
