// Plain-English reasons for what went wrong with a file, with the library's result codes.
#pragma once
#include "codec/zag5.h"

#include <cstdint>
#include <string>

// Why a file gives no ZAG5 header: missing, unreadable, not ZAG5, or cut off in its header.
std::string ExplainNoHeader(const std::string& path);
// What is missing from a file whose header was read: blocks that run past its end, or a
// directory without its end entry. Empty when the file is whole.
std::string FindDamage(const HeaderRecord* record, const std::string& path);
// The reason for a load result other than 1, ending in "(result N)".
std::string LoadFailureText(const std::string& path, int result);
// The reason for a save result other than 1, ending in "(result N)"; for 5, the file step of
// this thread that failed.
std::string SaveFailureText(const std::string& outputName, int result);
// Whether a file can be opened for reading; `reason` says why not.
bool CanOpen(const std::string& path, std::string* reason);
