// The logical palette that lets a picture be shown on a display with 256 colours or fewer.
#pragma once
#include "image/dib.h"

// An HPALETTE on Win32, owned by the caller; null when the display needs none or the picture
// gives none. `deviceContext` is the HDC of the window that will show the picture.
using DisplayPalette = void*;
DisplayPalette CreateDisplayPalette(MemoryHandle picture, void* deviceContext);
