/*
 * Gives the system clock's time in whole seconds, as 64 bits.
 */
#include "platform/clock.h"

#include <ctime>

int64_t CurrentTime() { return static_cast<int64_t>(std::time(nullptr)); }
