// The viewer and the desktop: clipboard, dropped files and the hand-off to HV.
#pragma once
#include <windows.h>
#include <shellapi.h>

void CopyPicture();
void PastePicture();
void SendToHv();
HGLOBAL DuplicateGlobalBlock(HGLOBAL block);

void InitDragDrop();
void OnDropFiles(HWND window, HDROP drop);
void FreeDragDrop();
