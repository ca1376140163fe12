// Our codings through the library's entry points, on files in a memory-backed directory.
#pragma once
#include "bench/picture_set.h"
#include "platform/memory.h"

#include <cstdint>
#include <string>

// A 24-bit picture made from the benchmark's pixels; the caller frees it.
MemoryHandle MakeZ5Picture(const BenchPicture& picture);
// Saves and returns the written file's size, or 0 on failure.
uint64_t SaveZ5(MemoryHandle picture, const std::string& path, const char* blockType, uint16_t depth);
// Loads the file; the picture is the caller's, null on failure.
MemoryHandle LoadZ5(const std::string& path);
// True when `loaded` holds the benchmark picture's pixels (masked to 5 bits at depth 15).
bool SamePixels(MemoryHandle loaded, const BenchPicture& picture, uint16_t depth);
// Binary decisions a Z5SS save of the picture codes.
uint64_t CountZ5ssDecisions(MemoryHandle picture, const std::string& path, uint16_t depth);
