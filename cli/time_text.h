// Time stamps (seconds since 1970, UTC) as text.
#pragma once
#include <cstdint>
#include <string>

// "2026-12-20 04:00:17 UTC"
std::string IsoTimeText(int64_t seconds);
// "Sun, 20 Dec 2026 04:00:17 +0000", the form PNG's Creation Time text suggests.
std::string Rfc1123TimeText(int64_t seconds);
