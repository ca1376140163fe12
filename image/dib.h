// The packed device-independent bitmap: one movable block holding a 40-byte info header,
// a colour table for 8 bits per pixel or fewer, and the rows bottom-up, each padded to 4 bytes.
#pragma once
// PixelWord, DibInfo and the accessors: the callers' share.
#include "image/pictures.h"
#include "platform/memory.h"

#include <cstdint>

// C linkage, so that ZAG5.DLL exports these under their plain names.
extern "C" {
uint32_t DibColourTableEntries(uint32_t bitCount, uint32_t clrUsed);

// Fills the colour table of a picture just made by CreateDib (8 bits or fewer): from the
// display on Win32, a grey ramp in the portable build.
void FillNewColourTable(uint8_t* dib, uint16_t bitCount);

// A new 24-bit picture with the colours of a 1-, 4- or 8-bit one; null when memory runs out
// or the picture is not a sound indexed one. The table holds the header's used-colour count
// of entries (all 2^bits when that is 0); an index past a short table is black, as the
// display draws it.
MemoryHandle WidenTo24Bits(MemoryHandle picture);
}
