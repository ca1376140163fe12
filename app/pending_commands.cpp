// Commands whose rooms have not been built yet: their menu items exist and do nothing.
// Each definition goes when its room's own file takes it over.
#include "app/desktop.h"

void CopyPicture() {}
void PastePicture() {}
void SendToHv() {}
HGLOBAL DuplicateGlobalBlock(HGLOBAL) { return nullptr; }

void InitDragDrop() {}
void OnDropFiles(HWND, HDROP drop) { (void)drop; }
void FreeDragDrop() {}
