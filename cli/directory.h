#pragma once
#include <string>

// Makes sure the -d directory exists, making it (one level) when it is missing.
bool PrepareOutputDirectory(const std::string& directory, std::string* error);
