/*
 * Takes paths apart and joins them purely as text, without asking the file system. Two positions,
 * the start of the final part and the start of its extension, decide where the strings are cut.
 */
#include "cli/paths.h"

namespace {
bool isSeparator(char c) {
#ifdef _WIN32
  // The colon makes "a.png" the final part of "C:a.png", and JoinPath adds no slash after "C:",
  // which would mean the root of the drive.
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

size_t finalStart(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (isSeparator(path[i - 1])) return i;
  return 0;
}

// Where the extension of the final part starts, or the path's length when it has none.
size_t extensionStart(const std::string& path) {
  size_t start = finalStart(path);
  size_t dot = path.rfind('.');
  // The dot must come after the first character of the final part, so ".profile" has no extension,
  // nor has "dir.d/file"; "a.tar.gz" has ".gz".
  return dot != std::string::npos && dot > start ? dot : path.size();
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}

std::string FinalPart(const std::string& path) { return path.substr(finalStart(path)); }

std::string BaseName(const std::string& path) {
  size_t start = finalStart(path);
  return path.substr(start, extensionStart(path) - start);
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
  return path.substr(0, extensionStart(path)) + extension;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  // A slash before the name would turn it into a path from the root.
  if (directory.empty()) return name;
  if (isSeparator(directory.back())) return directory + name;
  return directory + "/" + name;
}

bool HasExtension(const std::string& path, const std::string& extension) {
  // Includes the dot, or is empty when there is no extension.
  std::string actual = path.substr(extensionStart(path));
  if (actual.size() != extension.size()) return false;
  for (size_t i = 0; i < actual.size(); ++i)
    if (lower(actual[i]) != lower(extension[i])) return false;
  return true;
}
