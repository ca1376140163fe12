/*
 * Lets several threads print whole pieces of text while one progress line is kept on stderr. A
 * thread registers its file with StartProgress, the library's callback then stores numbers for
 * that file and redraws the line at intervals, and StopProgress removes it. Printing erases the
 * progress line first, and a later callback draws it again. One mutex guards the list of files,
 * the drawing state and the record of a failed write.
 */
#include "cli/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// A file has to run this long before it appears, so quick conversions never flash a line.
constexpr auto kQuietTime = std::chrono::milliseconds(500);
constexpr auto kRedrawTime = std::chrono::milliseconds(100);
// One short of 80 columns, so that the line does not wrap; a carriage return could not go back
// over a wrapped line.
constexpr size_t kLineWidth = 79;

// Shared by the worker threads; the library's callback has no user pointer, so each thread
// finds its own file through a thread_local.
std::mutex consoleMutex;
bool progressEnabled = false;
std::vector<FileProgress*> active;
// Counted in characters, not bytes, because it is the number of columns to blank out.
size_t drawnLength = 0;
Clock::time_point lastDraw;
thread_local FileProgress* currentFile = nullptr;

void clearLine() {
  if (drawnLength == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawnLength), "");
  drawnLength = 0;
}

// Cut to a number of bytes without splitting a UTF-8 sequence.
std::string cut(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // Steps back while the first byte to be dropped is a continuation byte (10xxxxxx). Cutting the 3
  // bytes of "aé" to 2 would split the é, so the end moves to 1 and "a" is left.
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

size_t displayLength(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string describe(const FileProgress& p) {
  const unsigned n[4] = {p.numbers[0], p.numbers[1], p.numbers[2], p.numbers[3]};
  char text[96];
  int percent = static_cast<int>(ProgressFraction(p) * 100.0);
  if (p.saving)
    std::snprintf(text, sizeof text, "pass %u/%u, row %u/%u (%d%%)", n[0], n[1], n[2], n[3], percent);
  else
    std::snprintf(text, sizeof text, "block %u/%u, row %u/%u (%d%%)", n[0], n[1], n[2], n[3], percent);
  return text;
}

// The caller must hold consoleMutex.
void draw(Clock::time_point now) {
  std::vector<const FileProgress*> shown;
  for (const FileProgress* p : active)
    if (p->reported && now - p->start >= kQuietTime) shown.push_back(p);
  if (shown.empty()) return;
  std::string line;
  if (shown.size() == 1) {
    line = cut(shown[0]->name, 40) + ": " + (shown[0]->saving ? "saving " : "loading ") + describe(*shown[0]);
  } else {
    for (const FileProgress* p : shown) {
      if (!line.empty()) line += "  ";
      line += cut(p->name, 20) + " " + std::to_string(static_cast<int>(ProgressFraction(*p) * 100.0)) + "%";
    }
  }
  line = cut(line, kLineWidth);
  size_t length = displayLength(line);
  std::fprintf(stderr, "\r%s", line.c_str());
  // A shorter line leaves the old tail visible. Going from 30 characters to 20 writes 10 spaces
  // over it, then the line again so that the cursor ends just after it.
  if (length < drawnLength) std::fprintf(stderr, "%*s\r%s", static_cast<int>(drawnLength - length), "", line.c_str());
  std::fflush(stderr);
  drawnLength = length;
  lastDraw = now;
}

// The first failure to write standard output; later writes are still tried, and the tool
// reports it when it ends.
bool outputFailed = false;
std::string outputFailure;

void printLocked(FILE* stream, const std::string& text) {
  clearLine();
  bool ok = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // The flush comes first in the condition so that it runs even after a short write.
  ok = std::fflush(stream) == 0 && ok;
  if (!ok && stream == stdout && !outputFailed) {
    outputFailed = true;
    outputFailure = std::strerror(errno);
  }
}
}

void PrintOut(const std::string& text) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  printLocked(stdout, text);
}

bool StandardOutputFailed(std::string* reason) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  if (outputFailed && reason) *reason = outputFailure;
  return outputFailed;
}

void PrintError(const std::string& text) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  printLocked(stderr, text);
}

void SetProgressEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  progressEnabled = enabled;
}

void StartProgress(FileProgress* progress, const std::string& name, bool saving) {
  progress->name = name;
  progress->saving = saving;
  progress->start = Clock::now();
  progress->reported = false;
  currentFile = progress;
  // The fields above are set without the lock because no other thread can reach this entry until
  // it is in the list.
  std::lock_guard<std::mutex> lock(consoleMutex);
  active.push_back(progress);
}

void StopProgress(FileProgress* progress) {
  if (currentFile == progress) currentFile = nullptr;
  std::lock_guard<std::mutex> lock(consoleMutex);
  // The list holds plain pointers, so the entry must stay alive until it has been removed here.
  active.erase(std::remove(active.begin(), active.end(), progress), active.end());
  clearLine();
}

double ProgressFraction(const FileProgress& p) {
  const uint16_t* n = p.numbers;
  // Before the totals are known there is nothing to divide by.
  if (n[1] == 0 || n[3] == 0) return 0.0;
  double part = static_cast<double>(n[2]) / n[3];
  // The first number counts from 1. Block 2 of 4 at row 50 of 100 gives (2 - 1 + 0.5) / 4 = 0.375.
  // A first number of 0 could make this negative, hence the clamp.
  double done = (n[0] - 1 + part) / n[1];
  return done < 0.0 ? 0.0 : done > 1.0 ? 1.0 : done;
}

void ReportLibraryProgress(uint16_t first, uint16_t second, uint16_t third, uint16_t fourth) {
  // Found before taking the lock, since the pointer belongs to this thread alone.
  FileProgress* p = currentFile;
  if (!p) return;
  Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(consoleMutex);
  p->numbers[0] = first;
  p->numbers[1] = second;
  p->numbers[2] = third;
  p->numbers[3] = fourth;
  p->reported = true;
  // The numbers are stored even when nothing is drawn, so whichever thread draws next shows the
  // latest state of the other files too.
  if (progressEnabled && now - lastDraw >= kRedrawTime) draw(now);
}
