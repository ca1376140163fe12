// Writing an output file so that a failure never leaves a half-written file behind.
#pragma once
#include "platform/files.h"

#include <functional>
#include <string>

using FileWriter = std::function<bool(FileHandle file, std::string* error)>;

// Writes into a temporary sibling of `path` and renames it over `path` only when every byte
// was written. False with `error` otherwise; the temporary file is removed.
bool WriteFileAtomically(const std::string& path, const FileWriter& write, std::string* error);
