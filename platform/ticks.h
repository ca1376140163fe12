#pragma once
#include <cstdint>

// The system's millisecond counter; wraps like the Win32 one.
uint32_t TickCount();
