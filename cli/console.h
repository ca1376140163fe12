// Output from the worker threads, whole lines at a time, and the one progress line on stderr
// that the library's progress callback feeds.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

void PrintOut(const std::string& text);
void PrintError(const std::string& text);
// True once a write to standard output has failed (a full disk, a closed pipe); `reason`
// then says why.
bool StandardOutputFailed(std::string* reason);

// The progress of the file a worker thread is converting.
struct FileProgress {
  std::string name;
  bool saving = false;
  std::chrono::steady_clock::time_point start;
  uint16_t numbers[4] = {};   // the callback's last four numbers
  bool reported = false;
};

// Progress is drawn only when this is on (stderr is a terminal).
void SetProgressEnabled(bool enabled);
// Makes `progress` the calling thread's current file, until StopProgress.
void StartProgress(FileProgress* progress, const std::string& name, bool saving);
void StopProgress(FileProgress* progress);
// The library's progress callback; it finds the file through the calling thread.
void ReportLibraryProgress(uint16_t first, uint16_t second, uint16_t third, uint16_t fourth);
// "34%" style fraction of the work done, from the callback's numbers.
double ProgressFraction(const FileProgress& progress);
