/*
 * Accepts an existing directory as it is, refuses a path already taken by a file, and otherwise
 * tries to make the directory.
 */
#include "cli/directory.h"

#include "cli/os.h"
#include "platform/files.h"

bool PrepareOutputDirectory(const std::string& directory, std::string* error) {
  if (IsDirectory(directory)) return true;
  if (FileExists(directory.c_str())) {
    *error = directory + " is not a directory";
    return false;
  }
  if (!MakeDirectory(directory)) {
    *error = "cannot make the directory " + directory + " (" + LastSystemError() + ")";
    return false;
  }
  return true;
}
