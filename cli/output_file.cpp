/*
 * Runs a caller's writer on a replacement file and then commits or abandons it. The platform's
 * record of the last failure is shared state: it is cleared before the first file call and read
 * after a failed one. Its text becomes the error message.
 */
#include "cli/output_file.h"

std::string DescribeFileFailure(const std::string& path) {
  FileFailure failure = LastFileFailure();
  if (!failure.step) return std::string();
  std::string step = failure.step;
  std::string text;
  if (step == "replace")
    return "cannot replace " + path + ": the file is read-only";
  if (step == "create")
    text = "cannot create " + path;
  else if (step == "write" || step == "flush" || step == "close")
    text = "writing " + path + " failed";
  else
    text = "writing " + path + " failed: cannot " + step + " the finished file";
  if (failure.reason[0]) text += std::string(" (") + failure.reason + ")";
  return text;
}

bool WriteFileAtomically(const std::string& path, const FileWriter& write, std::string* error) {
  ClearFileFailure();
  FileHandle file = FileCreateReplacement(path.c_str());
  if (!file) {
    *error = DescribeFileFailure(path);
    // No step was recorded, so the cause is taken to be memory.
    if (error->empty()) *error = "cannot create " + path + " (not enough memory)";
    return false;
  }
  if (!write(file, error)) {
    // A failed write says more than the writer's guess at its cause.
    std::string described = DescribeFileFailure(path);
    if (!described.empty()) *error = described;
    // Abandoned only after the failure is described, so that nothing done here can change the
    // message.
    FileAbandonReplacement(file);
    return false;
  }
  if (!FileCommitReplacement(file)) {
    *error = DescribeFileFailure(path);
    if (error->empty()) *error = "writing " + path + " failed";
    return false;
  }
  return true;
}
