// How fast a Z5SS decoder that is bit-exact to the format can be on this machine at best.
// Every decision, or run of 0s taken at once, is one step of a serial chain through the
// coder's registers; the library's decodeBit alone, over even-odds decisions in one context,
// gives the fastest such step. A picture's ceiling is that rate over its steps per pixel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Decisions per second of decodeBit alone, and of decodeEvenBit (which does not branch on the
// outcome), each the fastest of repeated passes over one stream.
struct DecisionRates {
  double branching = 0, branchless = 0;
};
DecisionRates EvenOddsDecisionRates(double minTime);

// A Z5SS load of the file with every step of the row steps counted: a decision, a run of 0s
// (a number's prefix, a chain step, a flat stretch) and each of a number's suffix bits.
struct CoderSteps {
  uint64_t decisions = 0;
  uint64_t steps = 0;
};
CoderSteps CountZ5ssSteps(const std::string& path);

struct BoundRow {
  std::string picture;
  std::string coding;
  double pixels = 0;
  CoderSteps counted;
  double decodeSeconds = 0, pngDecodeSeconds = 0;
};
void PrintDecoderBound(const DecisionRates& rates, const std::vector<BoundRow>& rows);
