// Where a Z5SS load's time goes. Every decision, run of 0s or whole number taken at once is
// one step of a serial chain through the coder's registers. The figures are the steps and
// decisions per pixel, the time and core cycles per pixel and per step, and what the
// picture would decode at if every step cost as much as one even-odds decision: the cost
// of today's step times today's count of steps, which both can fall; it is no limit of the
// format.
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
// The core's clock, from a chain of dependent adds (one a cycle), the fastest of a few runs.
double CoreCyclesPerSecond();

// A Z5SS load of the file with every step of the row steps counted: a decision, a run of 0s
// (a number's prefix, a chain step, a flat stretch) and each of a number's suffix bits.
struct CoderSteps {
  uint64_t decisions = 0;
  uint64_t steps = 0;
};
CoderSteps CountZ5ssSteps(const std::string& path);

struct StepRow {
  std::string picture;
  std::string coding;
  double pixels = 0;
  CoderSteps counted;
  double decodeSeconds = 0, pngDecodeSeconds = 0;
};
void PrintStepCosts(const DecisionRates& rates, double cyclesPerSecond, const std::vector<StepRow>& rows);
