// The file side of the viewer: Open, Save As and Open BMP.
#pragma once
#include <string>

// Menu commands 101, 103 and 105: the file dialog, then the load or save.
void OpenZag5Command();
void SaveAsCommand();
void OpenBmpCommand();

// Loads and shows a file; also used for a dropped file. False when nothing was installed.
bool LoadZag5File(const std::wstring& path);
bool LoadBmpFile(const std::wstring& path);
// Runs the save header dialog for the path chosen in the file dialog, then saves.
void SaveZag5File(const std::wstring& path);
