// Shared by both file implementations: the write-fault hook, the thread's last failure and
// the names of temporary files.
#pragma once
#include <cstddef>

// Counts a write step; false when this one is the one that must fail.
bool CountFileWriteStep();
void NoteFileFailure(const char* step, const char* reason);
// "<target>.saving-<process>-<serial>" in memory from malloc, or null when there is none.
char* MakeReplacementName(const char* target, unsigned long process, unsigned long serial);
// A fresh serial for the next temporary name of this process.
unsigned long NextReplacementSerial();
// A copy from malloc, or null.
char* CopyText(const char* text);
