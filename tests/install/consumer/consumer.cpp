// An outside C++ program: loads a file, saves it to memory, loads that again, and prints
// what it saw.
#include <zag5/zag5.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  LoadInfo info{};
  if (LoadPicture(argv[1], &info, kFlagSynchronous, nullptr) != kResultOk) {
    std::printf("load: %s\n", LoadMessage(info.result));
    return 1;
  }
  SaveInfo save{};
  save.picture = info.picture;
  save.depth = info.depth;
  save.aspectX = info.aspectX;
  save.aspectY = info.aspectY;
  std::snprintf(save.blockType, sizeof save.blockType, "Z5SF");
  MemoryHandle image = nullptr;
  size_t length = 0;
  if (SavePictureToMemory("again", &save, kFlagSynchronous, nullptr, &image, &length) != kResultOk) return 1;
  // The load reads straight from the block, so the lock is held until it returns. The image is
  // freed before the result is checked, which releases it on success and failure alike.
  const void* bytes = BlockLock(image);
  LoadInfo again{};
  int16_t result = LoadPictureFromMemory(bytes, length, &again, kFlagSynchronous, nullptr);
  BlockUnlock(image);
  FreeGlobalBlock(image);
  if (result != kResultOk) return 1;
  DibInfo dib;
  GetDibInfo(again.picture, &dib);
  bool same = true;
  // Both row buffers take their width from the reloaded picture.
  std::vector<PixelWord> a(dib.width), b(dib.width);
  for (int y = 0; y < dib.height; ++y) {
    GetDibRow(info.picture, 0, y, a.data(), dib.width);
    GetDibRow(again.picture, 0, y, b.data(), dib.width);
    // One differing row makes same false for good, and later rows can't set it back. The outcome
    // goes into the printed line, not into the exit status.
    same = same && a == b;
  }
  std::printf("version %d size %dx%d depth %u subtitle '%s' same %s\n", LibraryVersion(), dib.width, dib.height,
              unsigned(again.depth), again.subtitle, same ? "yes" : "no");
  FreeGlobalBlock(info.picture);
  FreeGlobalBlock(info.comment);
  FreeGlobalBlock(again.picture);
  return 0;
}
