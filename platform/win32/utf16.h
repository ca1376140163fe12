// UTF-8 paths as the wide form the W calls take.
#pragma once
#include <string>

// The UTF-16 form of a UTF-8 path. A path too long for the plain form is made absolute and
// given the long-path prefix. Empty for a null, empty or malformed path, or when memory runs out.
std::wstring WidePath(const char* utf8);
