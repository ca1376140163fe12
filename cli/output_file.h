// Writing an output file so that a failure never leaves a half-written file behind.
#pragma once
#include "platform/files.h"

#include <functional>
#include <string>

using FileWriter = std::function<bool(FileHandle file, std::string* error)>;

// Writes through the platform's replacement of `path` (a temporary file beside it, flushed
// and moved over it only when every byte is written). False with `error` otherwise; the
// temporary file is removed and an existing `path` stays as it was.
bool WriteFileAtomically(const std::string& path, const FileWriter& write, std::string* error);

// Why the last file operation of this thread failed, as "writing NAME failed (reason)".
// Empty when none failed since ClearFileFailure.
std::string DescribeFileFailure(const std::string& path);
