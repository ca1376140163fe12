// The logical palette that lets a picture be shown on a display with 256 colours or fewer.
#pragma once
#include "image/dib.h"

// An HPALETTE on Win32, owned by the caller; null when the display needs none or the picture
// gives none. `deviceContext` is the HDC of the window that will show the picture.
using DisplayPalette = void*;
// C linkage, so that ZAG5.DLL exports these under their plain names.
extern "C" {
DisplayPalette CreateDisplayPalette(MemoryHandle picture, void* deviceContext);
}
