// The most memory one picture read from a file may take, for every reader of the process:
// a ZAG5 load and the BMP reader refuse a picture that would need more.
#pragma once
#include <cstdint>

constexpr uint64_t kDefaultPictureMemoryLimit = uint64_t(1) << 30;

extern "C" void SetPictureMemoryLimit(uint64_t bytes);
extern "C" uint64_t PictureMemoryLimit();
