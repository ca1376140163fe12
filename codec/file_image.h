// The save side's file image: one movable block that grows when the coded picture
// outgrows it. Offsets into it stay valid; pointers are rebased by the grower.
#pragma once
#include "codec/context.h"

#include <cstddef>

// Makes room for at least `bytes` bytes; moves `data`, `dataEnd` and `bytePos`.
// False (and `imageFailed` set) when the memory cannot be had.
bool GrowFileImage(CodecContext* ctx, size_t bytes);
// Room for `count` more bytes at `bytePos`, growing the image as needed.
bool ReserveImageBytes(CodecContext* ctx, size_t count);
