/*
 * Gives new indexed pictures a grey table without asking a display.
 */
#include "image/dib.h"

#include "image/dib_layout.h"

void FillNewColourTable(uint8_t* dib, uint16_t bitCount) {
  if (!dib || bitCount > 8) return;
  FillGreyColourTable(dib + ReadLe32(dib + kBiSize), 1u << bitCount);
}
