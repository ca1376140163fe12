// The picture operations that need GDI: device bitmaps and logical palettes made from a picture.
#pragma once
#include "image/dib.h"

#include <windows.h>

// C linkage, so that ZAG5.DLL exports these under their plain names.
extern "C" {
// A device bitmap for `dc` holding the picture, or null for a null or malformed picture.
HBITMAP CreateDibBitmap(MemoryHandle handle, HDC dc);
// A logical palette of the picture's colour table, or null for a picture without one.
HPALETTE CreateColorTablePalette(MemoryHandle handle);
}
