#include "image/display_palette.h"

// Without GDI there is no palette device to serve.
DisplayPalette CreateDisplayPalette(MemoryHandle, void*) { return nullptr; }
