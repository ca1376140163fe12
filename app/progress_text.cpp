/*
 * Chooses which rows update the progress line and formats its text.
 */
#include "app/progress_text.h"

#include <cwchar>

// With 95 lines, rows 0, 10, 20 and so on up to 90 are drawn, and then 95.
bool ShouldDrawProgress(uint16_t line, uint16_t lines) { return line % 10 == 0 || line == lines; }

void FormatProgressText(ProgressKind kind, uint16_t first, uint16_t second, uint16_t line,
                        uint16_t lines, wchar_t* out, size_t capacity) {
  if (capacity == 0) return;
  unsigned a = first, b = second, c = line, d = lines;
  switch (kind) {
    case ProgressKind::kLoad:
      std::swprintf(out, capacity, L" Loading  Block %u / %u  Line %u / %u  ", a, b, c, d);
      break;
    case ProgressKind::kSave:
      std::swprintf(out, capacity, L" Saving  Pass %u / %u  Line %u / %u  ", a, b, c, d);
      break;
    case ProgressKind::kFilter:
      std::swprintf(out, capacity, L" Filtering  Line %u / %u  ", c, d);
      break;
  }
  // A text too long for the buffer makes swprintf fail, so the end is terminated here in any case.
  out[capacity - 1] = L'\0';
}
