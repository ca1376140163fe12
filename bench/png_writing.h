// PNG writing on the large pictures: the z5 tool's striped writer on several threads against
// libpng's single-threaded default.
#pragma once
#include "bench/picture_set.h"

#include <string>
#include <vector>

struct PngWritingRow {
  std::string picture;
  int level = 0;
  unsigned threads = 0;
  double seconds = 0, libpngSeconds = 0;
  uint64_t bytes = 0, libpngBytes = 0;
};

// Every picture of at least `minPixels`, at each of `levels` and `threads`; each figure the
// fastest of `rounds` runs of at least two writes. Every file is read back and compared.
std::vector<PngWritingRow> MeasurePngWriting(const std::vector<BenchPicture>& pictures, const std::string& scratch,
                                             const std::vector<int>& levels, const std::vector<unsigned>& threads,
                                             int rounds, double minPixels);
void PrintPngWriting(const std::vector<PngWritingRow>& rows);
