/*
 * Turns the library's progress reports into a line of text drawn on the main window. The three
 * callbacks pass their numbers to one routine, which skips most rows, formats the text into
 * g_viewer.progressText and draws it. InstallProgressCallbacks must run before the callbacks are
 * taken from g_viewer.
 */
#include "app/progress.h"

#include "app/progress_text.h"
#include "app/viewer_state.h"

#include <windows.h>

#include <cwchar>
#include <iterator>

namespace {
void report(ProgressKind kind, uint16_t first, uint16_t second, uint16_t line, uint16_t lines) {
  if (!ShouldDrawProgress(line, lines)) return;
  FormatProgressText(kind, first, second, line, lines, g_viewer.progressText, std::size(g_viewer.progressText));
  ShowProgressText();
}
}  // namespace

extern "C" void LoadCallBack(uint16_t block, uint16_t blocks, uint16_t line, uint16_t lines) {
  report(ProgressKind::kLoad, block, blocks, line, lines);
}

extern "C" void SaveCallBack(uint16_t pass, uint16_t passes, uint16_t line, uint16_t lines) {
  report(ProgressKind::kSave, pass, passes, line, lines);
}

extern "C" void FilterCallBack(uint16_t first, uint16_t second, uint16_t line, uint16_t lines) {
  report(ProgressKind::kFilter, first, second, line, lines);
}

void InstallProgressCallbacks() {
  g_viewer.loadCallBack = LoadCallBack;
  g_viewer.saveCallBack = SaveCallBack;
  g_viewer.filterCallBack = FilterCallBack;
}

void ShowProgressText() {
  HWND window = g_viewer.mainWindow;
  if (!window) return;
  // Drawing directly, outside WM_PAINT, shows the text at once even if no messages are being
  // dispatched; the next repaint of that area may remove it.
  HDC dc = GetDC(window);
  if (!dc) return;
  // Opaque black on white, so each text covers the one before it.
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, OPAQUE);
  TextOutW(dc, 0, 0, g_viewer.progressText, static_cast<int>(wcslen(g_viewer.progressText)));
  ReleaseDC(window, dc);
}
