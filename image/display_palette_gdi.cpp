/*
 * Makes the palette for showing a picture on a palette device of at most 8 bits per pixel. A
 * picture with its own colour table supplies the entries directly; a deeper one goes through the
 * quantizer.
 */
#include "image/display_palette.h"

#include "image/dib_gdi.h"
#include "image/palette_quantizer.h"

#include <new>

namespace {
HPALETTE CreatePaletteOf(const PaletteQuantizer& q) {
  if (q.entryCount == 0) return nullptr;
  // LOGPALETTE already declares one entry, so this leaves room for one more than is filled.
  size_t bytes = sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * q.entryCount;
  LOGPALETTE* palette = static_cast<LOGPALETTE*>(::operator new(bytes, std::nothrow));
  if (!palette) return nullptr;
  palette->palVersion = 0x300;
  palette->palNumEntries = WORD(q.entryCount);
  for (uint32_t i = 0; i < q.entryCount; ++i)
    palette->palPalEntry[i] = PALETTEENTRY{q.entries[i].red, q.entries[i].green, q.entries[i].blue, 0};
  HPALETTE result = CreatePalette(palette);
  ::operator delete(palette);
  return result;
}
}

DisplayPalette CreateDisplayPalette(MemoryHandle picture, void* deviceContext) {
  HDC dc = static_cast<HDC>(deviceContext);
  if (!dc || !(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) return nullptr;
  if (GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) > 8) return nullptr;
  DibInfo info;
  GetDibInfo(picture, &info);
  if (info.bitCount <= 8) return CreateColorTablePalette(picture);

  // 256 entries with 20 reserved leave 236, which gives two splits per axis and at most 64
  // colours.
  SplitCounts counts = ChooseSplitCounts(GetDeviceCaps(dc, SIZEPALETTE) - GetDeviceCaps(dc, NUMRESERVED));
  PaletteQuantizer q;
  if (!InitPaletteQuantizer(&q)) return nullptr;
  AddPictureColours(&q, picture);
  // The splits read the histogram, so every colour must be counted before this; buildPalette then
  // needs the finished tree and maxColours.
  reduce(&q, counts.red, counts.green, counts.blue);
  buildPalette(&q);
  HPALETTE palette = CreatePaletteOf(q);
  DestroyPaletteQuantizer(&q);
  return palette;
}
