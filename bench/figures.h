// Arithmetic that several of the benchmark's tables share.
#pragma once
#include <cmath>
#include <vector>

// Ratios of speeds are averaged geometrically, so that a picture twice as fast weighs as much
// as one twice as slow.
inline double GeometricMean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += std::log(v);
  return values.empty() ? 0 : std::exp(sum / double(values.size()));
}
