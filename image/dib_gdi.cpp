#include "image/dib_gdi.h"

#include "image/dib_layout.h"

#include <cstring>

namespace {
// BITMAPINFO declares a one-entry table; this one has room for every entry GDI may return.
struct FullBitmapInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

struct FullLogPalette {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY entries[256];
};
}

// The table of a new indexed picture is the one the display gives a bitmap of that depth.
// GDI writes into a copy of the header, so it cannot change the geometry of the block, and the
// bitmap asked for is 1 x 1: the table does not depend on the size, a large bitmap would.
void FillNewColourTable(uint8_t* dib, uint16_t bitCount) {
  if (!dib || bitCount > 8) return;
  uint32_t entries = 1u << bitCount;
  uint8_t* table = dib + ReadLe32(dib + kBiSize);
  bool filled = false;

  FullBitmapInfo info;
  std::memset(&info, 0, sizeof info);
  std::memcpy(&info.header, dib, sizeof info.header);
  info.header.biSize = sizeof info.header;
  info.header.biWidth = 1;
  info.header.biHeight = 1;
  info.header.biSizeImage = 0;
  HDC dc = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  if (dc) {
    HBITMAP bitmap = CreateDIBitmap(dc, &info.header, 0, nullptr, nullptr, DIB_RGB_COLORS);
    if (bitmap) {
      filled = GetDIBits(dc, bitmap, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                         DIB_RGB_COLORS) != 0;
      DeleteObject(bitmap);
    }
    DeleteDC(dc);
  }
  if (filled)
    std::memcpy(table, info.colours, 4 * entries);
  else
    FillGreyColourTable(table, entries);
}

HBITMAP CreateDibBitmap(MemoryHandle handle, HDC dc) {
  LockedDib dib(handle);
  if (!dib.valid()) return nullptr;
  return CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(dib.bytes), CBM_INIT,
                        dib.bytes + dib.layout.bitsOffset,
                        reinterpret_cast<const BITMAPINFO*>(dib.bytes), DIB_RGB_COLORS);
}

HPALETTE CreateColorTablePalette(MemoryHandle handle) {
  LockedDib dib(handle);
  if (!dib.valid() || dib.layout.tableEntries == 0) return nullptr;
  FullLogPalette palette;
  palette.palVersion = 0x300;
  palette.palNumEntries = WORD(dib.layout.tableEntries);
  const uint8_t* table = dib.bytes + dib.layout.tableOffset;
  for (uint32_t i = 0; i < dib.layout.tableEntries; ++i) {
    palette.entries[i].peRed = table[4 * i + 2];
    palette.entries[i].peGreen = table[4 * i + 1];
    palette.entries[i].peBlue = table[4 * i];
    palette.entries[i].peFlags = 0;
  }
  return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&palette));
}
