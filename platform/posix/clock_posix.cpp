/*
 * Returns the C library's time() as a 64-bit second count.
 */
#include "platform/clock.h"

#include <time.h>

int64_t CurrentTime() { return static_cast<int64_t>(time(nullptr)); }
