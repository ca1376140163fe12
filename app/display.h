// Showing the current picture: scale, painting, fitting the window, installing a new picture.
#pragma once
#include <windows.h>

#include "codec/zag5.h"

enum class PictureSource { kZag5File, kBmpFile, kClipboard };

// Derives the scale fractions of g_viewer from its aspect and adjust mode.
void ComputeScale();
// Displayed sizes of a picture size at the current scale and zoom; clamped, never wrapped.
int ScaleWidth(int width);
int ScaleHeight(int height);

// Draws the current picture at the top-left corner of dc, stretched where dc can stretch.
void PaintPicture(HDC dc);
// The same with the device's ability to stretch given, so both branches can be exercised.
void DrawPicture(HDC dc, bool canStretch);

// Resizes the main window so that its client area is exactly the scaled picture, however many
// lines the menu bar takes, within the system's limits of a window's size. A maximized window
// is restored first; a minimized one gets the size in its normal placement, finished by
// FinishPendingFit once it is restored.
void FitWindowToPicture(int width, int height);
void FinishPendingFit();

// Makes `picture` current. The device bitmap (and display palette, when paletteAllowed and
// the setting asks for one) are made first; if that fails the old picture stays, the memory
// box is shown and false is returned, and `picture` and `loadInfo` remain the caller's.
// On success both belong to the viewer: `loadInfo` (for kZag5File, made with new LoadInfo{})
// with its comment block. width and height are the size to fit the window to.
bool InstallPicture(MemoryHandle picture, PictureSource source, LoadInfo* loadInfo, int width,
                    int height, bool paletteAllowed);
// Frees the picture, its bitmap and palette, and the LoadInfo with its comment.
void ReleasePicture();
