#pragma once
#include <cstdint>

// Seconds since 1970-01-01 00:00:00 UTC.
int64_t CurrentTime();
// Sets a file's last-access and last-write times, in seconds since 1970.
bool SetFileTimes(const char* path, int64_t seconds);
