/*
 * Builds whole-buffer reads and writes out of single system calls that may move fewer bytes than
 * asked. Write steps pass through a counter that can make a chosen one fail like a full disk. That
 * counter, its target and the serials are atomics shared by all threads, while the last failure is
 * kept per thread.
 */
#include "platform/file_common.h"
#include "platform/files.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<long> writeSteps{0};
std::atomic<long> failAt{0};   // write step that fails, 0 for none
std::atomic<unsigned long> serials{0};
thread_local FileFailure lastFailure{};
}

bool AllowWriteStep(const char* step) {
  long n = ++writeSteps;
  long target = failAt.load();
  // Equality makes the fault fire once: later steps have passed the number.
  if (target == 0 || n != target) return true;
  SystemNoteDiskFull(step);
  return false;
}

// Counts from the steps already taken: after 7 steps, n = 2 makes the ninth fail.
void FailNthFileWrite(long n) { failAt.store(n == 0 ? 0 : writeSteps.load() + n); }

void NoteFileFailure(const char* step, const char* reason) {
  lastFailure.step = step;
  std::snprintf(lastFailure.reason, sizeof lastFailure.reason, "%s", reason ? reason : "");
}

FileFailure LastFileFailure() { return lastFailure; }

void ClearFileFailure() { lastFailure = FileFailure{}; }

char* MakeReplacementName(const char* target, unsigned long process, unsigned long serial) {
  char suffix[64];
  int length = std::snprintf(suffix, sizeof suffix, ".saving-%lu-%lu", process, serial);
  size_t targetLength = std::strlen(target);
  char* name = static_cast<char*>(std::malloc(targetLength + size_t(length) + 1));
  if (!name) return nullptr;
  std::memcpy(name, target, targetLength);
  // The extra byte brings the suffix's terminator along.
  std::memcpy(name + targetLength, suffix, size_t(length) + 1);
  return name;
}

unsigned long NextReplacementSerial() { return ++serials; }

char* CopyText(const char* text) {
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

size_t FileRead(FileHandle file, void* buffer, size_t bytes) {
  if (!file || !buffer) return 0;
  size_t total = 0;
  // A short read is not taken as the end; only 0 bytes stops the loop early.
  while (total < bytes) {
    size_t got = SystemReadSome(file, static_cast<char*>(buffer) + total, bytes - total);
    if (got == 0) break;
    total += got;
  }
  return total;
}

bool FileWrite(FileHandle file, const void* buffer, size_t bytes) {
  if (!file || (!buffer && bytes)) return false;
  // Asked once per call, so a buffer written in several pieces is still one step.
  if (!AllowWriteStep("write")) return false;
  size_t total = 0;
  while (total < bytes) {
    size_t put = 0;
    if (!SystemWriteSome(file, static_cast<const char*>(buffer) + total, bytes - total, &put)) return false;
    // The system took nothing and said nothing: no more room.
    if (put == 0) {
      SystemNoteDiskFull("write");
      return false;
    }
    total += put;
  }
  return true;
}
