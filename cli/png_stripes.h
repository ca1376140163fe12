// The image data of an 8-bit RGB PNG, compressed on several threads: the rows are cut into
// stripes, each stripe is filtered and deflated on its own and ended on a byte boundary with a
// full flush, and the stripes are joined into one zlib stream whose Adler-32 is combined from
// theirs. The bytes do not depend on the number of threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The rows of a 24-bit packed DIB: bottom-up, blue-green-red, each `bytesPerRow` long.
struct PngSourceRows {
  const uint8_t* bits = nullptr;
  uint32_t width = 0, height = 0;
  uint32_t bytesPerRow = 0;
};

struct PngDeflateSettings {
  int level = 6;            // zlib's 0 (stored) to 9
  unsigned threads = 1;
  size_t stripeBytes = 0;   // unfiltered bytes a stripe holds at least; 0: the usual size
};

// Receives the zlib stream in order, one piece a stripe; false (with `error`) stops the run.
using PngDataSink = std::function<bool(const uint8_t* data, size_t size, std::string* error)>;

// Filters every row (each with the filter a cheap estimate finds best) and hands the
// compressed stream to `sink` on the calling thread. False with `error` on failure.
bool DeflatePngRows(const PngSourceRows& rows, const PngDeflateSettings& settings, const PngDataSink& sink,
                    std::string* error);
