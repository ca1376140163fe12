#pragma once
#include <cstdint>

// Seconds since 1970-01-01 00:00:00 UTC.
int64_t CurrentTime();
