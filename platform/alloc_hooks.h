// Bookkeeping shared by both memory implementations: live blocks, allocation count and
// the injected failure used by tests.
#pragma once
#include <cstddef>

// Counts an allocation attempt; false when this one is the one that must fail.
bool CountAllocationAttempt();
void NoteBlockAllocated(size_t bytes);
void NoteBlockResized(size_t from, size_t to);
void NoteBlockFreed(size_t bytes);
