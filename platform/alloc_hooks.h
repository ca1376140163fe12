// Bookkeeping shared by both memory implementations: live blocks, allocation count and
// the injected failure used by tests.
#pragma once

// Counts an allocation attempt; false when this one is the one that must fail.
bool CountAllocationAttempt();
void NoteBlockAllocated();
void NoteBlockFreed();
