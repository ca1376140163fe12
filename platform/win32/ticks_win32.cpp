/*
 * Returns the system's 32-bit millisecond count, which wraps after about 49.7 days.
 */
#include "platform/ticks.h"

#include <windows.h>

uint32_t TickCount() { return GetTickCount(); }
