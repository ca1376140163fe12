// A whole synchronous load of arbitrary bytes: it must end with a result code, hand over a
// picture exactly when it says 1, and leave no block behind.
#include "codec/zag5.h"
#include "fuzz/fuzz_support.h"
#include "image/dib.h"
#include "platform/memory.h"

namespace {
// Block numbers count from 1 up to the directory's entries, rows from 1 up to the block's.
void checkProgress(uint16_t block, uint16_t blocks, uint16_t row, uint16_t rows) {
  FUZZ_REQUIRE(block >= 1 && block <= blocks);
  FUZZ_REQUIRE(row >= 1 && row <= rows);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFile file("load", ".z5");
  // Canvases of some thousand pixels exercise every path; larger ones only cost time.
  SetPictureMemoryLimit(64u << 10);
  fuzz::WriteScratch(file.path, data, size);

  long live = LiveBlockCount();
  LoadInfo info;
  int16_t result = LoadPicture(file.path.c_str(), &info, kFlagSynchronous, checkProgress);
  MemoryHandle picture = info.picture, comment = info.comment;
  FUZZ_REQUIRE(result >= kResultOk && result <= kResultUnsupported && result != kResultBadArguments);
  FUZZ_REQUIRE(info.result == result && info.size == 128);
  if (result == kResultOk) {
    DibInfo dib;
    GetDibInfo(picture, &dib);
    FUZZ_REQUIRE(dib.bitCount == 24 && dib.width == info.width && dib.height == info.height);
    FUZZ_REQUIRE(info.depth == 15 || info.depth == 24);
    if (comment) {
      const char* text = static_cast<const char*>(BlockLock(comment));
      size_t bytes = BlockSize(comment);
      FUZZ_REQUIRE(bytes >= 2 && text[bytes - 1] == 0);
      BlockUnlock(comment);
    }
  } else {
    FUZZ_REQUIRE(picture == nullptr && comment == nullptr);
  }
  FreeGlobalBlock(picture);
  FreeGlobalBlock(comment);
  FUZZ_REQUIRE(LiveBlockCount() == live);
  return 0;
}
