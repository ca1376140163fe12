/*
 * Chooses an output path for each input and marks the ones that would collide, without writing
 * anything. It first records the identity and name of all inputs, then goes through them in order
 * and compares each path with those records and with the outputs already accepted. The plans keep
 * the order of the inputs, and a problem with one does not stop the others.
 */
#include "cli/output_plan.h"

#include "cli/os.h"
#include "cli/paths.h"

#include <map>

namespace {
// File systems on Windows ignore letter case, so names that differ only in case collide.
std::string collisionKey(const std::string& path) {
#ifdef _WIN32
  // "A\B.PNG" and "a/b.png" both become "a/b.png". Letters outside ASCII stay as they are.
  std::string key = path;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    else if (c == '\\') c = '/';
  return key;
#else
  return path;
#endif
}
}

std::vector<OutputPlan> PlanOutputs(const Options& options, const std::string& extension,
                                    const std::function<std::string(const std::string&)>& nameFromOutput,
                                    const std::function<std::string(const std::string&)>& nameBesideInput) {
  const std::vector<std::string>& inputs = options.inputs;
  // Identity finds an input under another spelling or through a link. Inputs that cannot be looked
  // up are missing here, but the name map below still holds them.
  std::map<FileId, std::string> inputIds;
  for (const std::string& input : inputs) {
    FileId id;
    if (GetFileId(input, &id)) inputIds.emplace(id, input);
  }
  std::map<std::string, std::string> inputNames, outputNames;
  for (const std::string& input : inputs) inputNames.emplace(collisionKey(input), input);

  std::vector<OutputPlan> plans(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    OutputPlan& plan = plans[i];
    if (options.output)
      plan.path = nameFromOutput(*options.output);
    else if (options.directory)
      plan.path = JoinPath(*options.directory, BaseName(inputs[i]) + extension);
    else
      plan.path = nameBesideInput(inputs[i]);

    std::string key = collisionKey(plan.path);
    FileId id;
    auto sameInput = GetFileId(plan.path, &id) ? inputIds.find(id) : inputIds.end();
    auto namedInput = inputNames.find(key);
    // Accepted outputs alone are recorded, so a refused one blocks no later file. With -d out and
    // ".png", a/x.z5 gets out/x.png and b/x.z5 is then refused.
    auto earlier = outputNames.find(key);
    if (sameInput != inputIds.end())
      plan.problem = "the output " + plan.path + " would overwrite the input " + sameInput->second;
    else if (namedInput != inputNames.end())
      plan.problem = "the output " + plan.path + " would overwrite the input " + namedInput->second;
    else if (earlier != outputNames.end())
      plan.problem = "the output " + plan.path + " would overwrite the output of " + earlier->second;
    else if (IsDirectory(plan.path))
      plan.problem = "the output " + plan.path + " is a directory";
    else
      outputNames.emplace(key, inputs[i]);
  }
  return plans;
}
