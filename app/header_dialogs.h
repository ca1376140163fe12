// The header view (modeless, a snapshot of the current ZAG5 picture) and the About box.
#pragma once
#include <windows.h>

void ShowHeaderDialog(HWND owner);
void ShowAbout(HWND owner);
