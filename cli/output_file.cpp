#include "cli/output_file.h"

#include "cli/os.h"

bool WriteFileAtomically(const std::string& path, const FileWriter& write, std::string* error) {
  std::string temporary = path + ".part";
  FileHandle file = FileCreate(temporary.c_str());
  if (!file) {
    *error = "cannot create " + path + " (" + LastSystemError() + ")";
    return false;
  }
  bool ok = write(file, error);
  FileClose(file);
  if (ok && !FileReplace(temporary.c_str(), path.c_str())) {
    *error = "cannot rename the finished file to " + path + " (" + LastSystemError() + ")";
    ok = false;
  }
  if (!ok) FileRemove(temporary.c_str());
  return ok;
}
