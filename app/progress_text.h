// The texts of the progress line and when it is redrawn. Free of window handles.
#pragma once
#include <cstddef>
#include <cstdint>

enum class ProgressKind { kLoad, kSave, kFilter };

// Only every tenth row and the last one are drawn, so drawing does not slow the run.
bool ShouldDrawProgress(uint16_t line, uint16_t lines);
// Writes the line for the four numbers the library reported, always terminated.
void FormatProgressText(ProgressKind kind, uint16_t first, uint16_t second, uint16_t line,
                        uint16_t lines, wchar_t* out, size_t capacity);
