// The progress callbacks the library calls during a load or save, and the progress line.
#pragma once
#include <cstdint>

extern "C" {
void LoadCallBack(uint16_t block, uint16_t blocks, uint16_t line, uint16_t lines);
void SaveCallBack(uint16_t pass, uint16_t passes, uint16_t line, uint16_t lines);
void FilterCallBack(uint16_t first, uint16_t second, uint16_t line, uint16_t lines);
}

// Stores the three callbacks in g_viewer.
void InstallProgressCallbacks();
// Draws g_viewer.progressText at the top-left corner of the main window's client area.
void ShowProgressText();
