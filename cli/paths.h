// Names of files: the final part, the base name, extensions and joining.
#pragma once
#include <string>

// The part after the last directory separator.
std::string FinalPart(const std::string& path);
// The final part without its extension (from its last dot).
std::string BaseName(const std::string& path);
// The path with the extension of its final part replaced (or added).
std::string ReplaceExtension(const std::string& path, const std::string& extension);
std::string JoinPath(const std::string& directory, const std::string& name);
// Case-insensitive test of the final part's extension, e.g. ".bmp".
bool HasExtension(const std::string& path, const std::string& extension);
