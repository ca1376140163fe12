// Pictures that other programs put on the clipboard as PNG (X11 programs under Wine offer
// only that), decoded by the system's imaging component.
#pragma once
#include "image/bmp_reader.h"

#include <cstddef>

// The PNG in `bytes` as a new plain 24-bit picture, owned by the caller, as a CF_DIB paste
// gives one; null when the bytes are no picture the component can read (kMalformed) or the
// memory or the picture limit runs out (kNoMemory).
MemoryHandle ReadClipboardPng(const void* bytes, size_t size, PackedDibResult* result);
