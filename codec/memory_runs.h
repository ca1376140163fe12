// Loads from and saves to memory: the same runs as the file entry points, with the caller's
// bytes in place of the file.
#pragma once
#include "codec/context.h"

#include <cstddef>

// Save state 1 of a save to memory: the file image becomes the caller's block.
void HandOverFileImage(CodecContext* ctx, size_t length);
