// Commands whose rooms have not been built yet: their menu items exist and do nothing.
// Each definition goes when its room's own file takes it over.
#include "app/desktop.h"
#include "app/file_commands.h"
#include "app/header_dialogs.h"

void OpenZag5Command() {}
void SaveAsCommand() {}
void OpenBmpCommand() {}
bool LoadZag5File(const std::wstring&) { return false; }
bool LoadBmpFile(const std::wstring&) { return false; }
void SaveZag5File(const std::wstring&) {}

void ShowHeaderDialog(HWND) {}
void ShowAbout(HWND) {}

void CopyPicture() {}
void PastePicture() {}
void SendToHv() {}
HGLOBAL DuplicateGlobalBlock(HGLOBAL) { return nullptr; }

void InitDragDrop() {}
void OnDropFiles(HWND, HDROP drop) { (void)drop; }
void FreeDragDrop() {}
