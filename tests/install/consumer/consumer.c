/* An outside C program: reads a file's header and block directory, then loads it. */
#include <zag5/zag5.h>

#include <stdio.h>

/* Exits with 2 for a wrong argument count, 1 when the header can't be read or the load doesn't end
   in kResultOk, and 0 otherwise. */
int main(int argc, char** argv) {
  MemoryHandle handle;
  const HeaderRecord* record;
  LoadInfo info = {0};
  int16_t result;
  if (argc != 2) return 2;
  handle = ReadHeaderRecord(argv[1]);
  if (!handle) return 1;
  record = (const HeaderRecord*)BlockLock(handle);
  /* record points into the locked block, so it is printed before BlockUnlock. %.4s stops after
     four characters. */
  printf("header %ux%u blocks %d first %.4s\n", (unsigned)record->width, (unsigned)record->height,
         (int)record->blockCount, record->blocks[0].blockType);
  BlockUnlock(handle);
  FreeHeaderRecord(handle);
  result = LoadPicture(argv[1], &info, kFlagSynchronous, NULL);
  printf("load %d %s pixel %06x\n", (int)result, LoadMessage(result), (unsigned)GetDibPixel(info.picture, 0, 0));
  FreeGlobalBlock(info.picture);
  FreeGlobalBlock(info.comment);
  return result == kResultOk ? 0 : 1;
}
