// Where each converted file goes, decided for all inputs before any is written, so that no
// output lands on an input or on another input's output.
#pragma once
#include "cli/options.h"

#include <functional>
#include <string>
#include <vector>

struct OutputPlan {
  std::string path;
  std::string problem;   // why this file must not be written; empty when it may
};

// The output of each input: -o as `nameFromOutput` makes it, DIR/base + extension with -d,
// else `nameBesideInput` of the input.
std::vector<OutputPlan> PlanOutputs(const Options& options, const std::string& extension,
                                    const std::function<std::string(const std::string&)>& nameFromOutput,
                                    const std::function<std::string(const std::string&)>& nameBesideInput);
