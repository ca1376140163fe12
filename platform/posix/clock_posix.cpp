/*
 * Reads the system clock and stamps files by path, giving access and write times the same whole
 * second.
 */
#include "platform/clock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

int64_t CurrentTime() { return static_cast<int64_t>(time(nullptr)); }

bool SetFileTimes(const char* path, int64_t seconds) {
  if (!path) return false;
  timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  return utimensat(AT_FDCWD, path, times, 0) == 0;
}
