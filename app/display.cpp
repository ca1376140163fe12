/*
 * Keeps one current picture in g_viewer and shows it scaled. InstallPicture builds the device
 * objects, releases the old picture, stores the new one with its aspect and a zoom of 100, then
 * has ComputeScale derive the fractions and FitWindowToPicture size the window. Painting and
 * fitting both take their sizes from ScaleWidth and ScaleHeight, so image and client area agree.
 * After a change of aspect or adjust mode, ComputeScale has to run before either is used.
 */
#include "app/display.h"

#include "app/feedback.h"
#include "app/scale.h"
#include "app/viewer_state.h"
#include "image/dib.h"
#include "image/dib_gdi.h"
#include "image/display_palette.h"

namespace {
// Matters when lines are dropped in shrinking: 0 combines them by AND, which favours black, 2 by
// OR, which favours white. 1 and any other value simply discard them.
int stretchModeFor(int eliminationMode) {
  switch (eliminationMode) {
    case 0: return BLACKONWHITE;
    case 2: return WHITEONBLACK;
    default: return COLORONCOLOR;
  }
}

}  // namespace

void ComputeScale() {
  ScaleFractions f = AspectFractions(g_viewer.aspectX, g_viewer.aspectY, g_viewer.adjustMode);
  g_viewer.scaleXNum = f.xNum;
  g_viewer.scaleXDen = f.xDen;
  g_viewer.scaleYNum = f.yNum;
  g_viewer.scaleYDen = f.yDen;
}

int ScaleWidth(int width) {
  return ClampedScaledLength(width, g_viewer.scaleXNum, g_viewer.scaleXDen, g_viewer.zoomPercent);
}

int ScaleHeight(int height) {
  return ClampedScaledLength(height, g_viewer.scaleYNum, g_viewer.scaleYDen, g_viewer.zoomPercent);
}

void PaintPicture(HDC dc) { DrawPicture(dc, (GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHBLT) != 0); }

void DrawPicture(HDC dc, bool canStretch) {
  // A paint can arrive with no picture installed; nothing is drawn then.
  if (!PictureShown() || !g_viewer.pictureBitmap) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  HPALETTE oldPalette = nullptr;
  if (g_viewer.displayPalette) {
    oldPalette = SelectPalette(dc, g_viewer.displayPalette, FALSE);
    RealizePalette(dc);
  }
  HPALETTE oldMemoryPalette = nullptr;
  // Both contexts get the same logical palette, so a colour index means the same colour on either
  // side of the blit.
  if (g_viewer.displayPalette) oldMemoryPalette = SelectPalette(memory, g_viewer.displayPalette, FALSE);
  HGDIOBJ oldBitmap = SelectObject(memory, g_viewer.pictureBitmap);

  DibInfo info{};
  GetDibInfo(g_viewer.picture, &info);
  int shownWidth = ScaleWidth(info.width);
  int shownHeight = ScaleHeight(info.height);
  if (canStretch) {
    SetStretchBltMode(dc, stretchModeFor(g_viewer.eliminationMode));
    StretchBlt(dc, 0, 0, shownWidth, shownHeight, memory, 0, 0, info.width, info.height, SRCCOPY);
  } else {
    // Without stretching, the scaled size only crops: at half scale a picture 200 wide shows its
    // left 100 columns.
    BitBlt(dc, 0, 0, shownWidth, shownHeight, memory, 0, 0, SRCCOPY);
  }

  // The bitmap has to leave the memory context before that is deleted, as g_viewer keeps it for
  // the next paint and ReleasePicture deletes it later.
  SelectObject(memory, oldBitmap);
  if (g_viewer.displayPalette) SelectPalette(memory, oldMemoryPalette, FALSE);
  DeleteDC(memory);
  // The palette stays realized for the window; dc goes back to its own for the next user.
  if (g_viewer.displayPalette) SelectPalette(dc, oldPalette, FALSE);
}

void FitWindowToPicture(int width, int height) {
  HWND window = g_viewer.mainWindow;
  int wantedWidth = ScaleWidth(width);
  int wantedHeight = ScaleHeight(height);
  // The outer size comes from the frame the window really has, not from summed metrics.
  RECT outer{0, 0, wantedWidth, wantedHeight};
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  // Grows the rectangle outwards, so left and top turn negative: with 8-pixel borders, 0..640
  // becomes -8..648, an outer width of 656. It allows for one menu line only; SetClientHeight
  // below corrects the height when the bar wraps.
  AdjustWindowRectEx(&outer, style, GetMenu(window) != nullptr, exStyle);
  int outerWidth = outer.right - outer.left;
  int outerHeight = outer.bottom - outer.top;

  if (IsIconic(window)) {
    // Restore is to show the picture whole: the normal placement gets the size, and the menu
    // lines, which cannot be measured now, are allowed for once the window is restored.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window, &placement);
    placement.rcNormalPosition.right = placement.rcNormalPosition.left + outerWidth;
    placement.rcNormalPosition.bottom = placement.rcNormalPosition.top + outerHeight;
    // With this flag left set, a window minimized from the maximized state would be restored to
    // maximized and ignore the size given here.
    placement.flags &= ~UINT(WPF_RESTORETOMAXIMIZED);
    placement.showCmd = SW_SHOWMINNOACTIVE;
    SetWindowPlacement(window, &placement);
    g_viewer.fitPending = 1;
    return;
  }
  // Cleared before the window is moved, because moving sends size messages at once; a
  // FinishPendingFit reached from them then returns without fitting again.
  g_viewer.fitPending = 0;
  // A maximized window cannot take the picture's size: it is restored first.
  if (IsZoomed(window)) ShowWindow(window, SW_RESTORE);
  RECT screen{};
  GetWindowRect(window, &screen);
  MoveWindow(window, screen.left, screen.top, outerWidth, outerHeight, TRUE);
  SetClientHeight(window, outerWidth, wantedHeight);

  ShowScrollBar(window, SB_BOTH, FALSE);
  InvalidateRect(window, nullptr, TRUE);
}

// The size is scaled anew here, so a zoom or aspect changed while the window was minimized still
// counts. While it stays minimized the request is kept.
void FinishPendingFit() {
  if (!g_viewer.fitPending || !g_viewer.picture || IsIconic(g_viewer.mainWindow)) return;
  DibInfo info{};
  GetDibInfo(g_viewer.picture, &info);
  FitWindowToPicture(info.width, info.height);
}

bool InstallPicture(MemoryHandle picture, PictureSource source, LoadInfo* loadInfo, int width,
                    int height, bool paletteAllowed) {
  HWND window = g_viewer.mainWindow;
  // The new bitmap and palette are made first, so that a failure leaves the old picture shown.
  HDC dc = GetDC(window);
  HPALETTE palette = nullptr;
  HPALETTE oldPalette = nullptr;
  if (paletteAllowed && g_viewer.usePalette) {
    palette = static_cast<HPALETTE>(CreateDisplayPalette(picture, dc));
    if (palette) {
      oldPalette = SelectPalette(dc, palette, FALSE);
      RealizePalette(dc);
    }
  }
  HBITMAP bitmap = CreateDibBitmap(picture, dc);
  // A palette must not be deleted while selected in a context, so it is taken out before the
  // failure path below can delete it.
  if (palette) SelectPalette(dc, oldPalette, FALSE);
  ReleaseDC(window, dc);
  if (!bitmap) {
    if (palette) DeleteObject(palette);
    ShowError(L"メモリが足りません。", window);
    return false;
  }

  // Nothing after this point fails. It must come before the new values are stored, since it frees
  // whatever g_viewer holds and clears both source flags.
  ReleasePicture();
  if (source == PictureSource::kZag5File) {
    g_viewer.fromZag5File = 1;
    g_viewer.loadInfo = loadInfo;
  } else {
    g_viewer.fromOtherSource = 1;
  }
  g_viewer.picture = picture;
  g_viewer.pictureBitmap = bitmap;
  g_viewer.displayPalette = palette;
  g_viewer.zoomPercent = 100;
  if (source == PictureSource::kZag5File && loadInfo) {
    DisplayAspect(loadInfo->aspectX, loadInfo->aspectY, &g_viewer.aspectX, &g_viewer.aspectY);
  } else {
    g_viewer.aspectX = 1;
    g_viewer.aspectY = 1;
  }
  // The fit below reads these fractions, so they must already match the new aspect.
  ComputeScale();
  FitWindowToPicture(width, height);
  return true;
}

// Each handle is nulled once freed, so a second call does nothing.
void ReleasePicture() {
  if (g_viewer.picture) {
    FreeGlobalBlock(g_viewer.picture);
    g_viewer.picture = nullptr;
  }
  if (g_viewer.pictureBitmap) {
    DeleteObject(g_viewer.pictureBitmap);
    g_viewer.pictureBitmap = nullptr;
  }
  if (g_viewer.displayPalette) {
    DeleteObject(g_viewer.displayPalette);
    g_viewer.displayPalette = nullptr;
  }
  // Depends on fromZag5File, which is therefore cleared last. The comment is a separate global
  // block that delete would not free, so it goes first.
  if (g_viewer.fromZag5File && g_viewer.loadInfo) {
    FreeGlobalBlock(g_viewer.loadInfo->comment);
    delete g_viewer.loadInfo;
    g_viewer.loadInfo = nullptr;
  }
  g_viewer.fromOtherSource = 0;
  g_viewer.fromZag5File = 0;
}
