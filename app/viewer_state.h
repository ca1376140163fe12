// ViewerState: the viewer's one global record, shared by every room of app/.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include "codec/zag5.h"

using DragAcceptFilesFunction = void(WINAPI*)(HWND, BOOL);
using DragQueryFileFunction = UINT(WINAPI*)(HDROP, UINT, LPWSTR, UINT);
using DragFinishFunction = void(WINAPI*)(HDROP);

struct ViewerState {
  HINSTANCE instance;
  HWND mainWindow;
  MemoryHandle picture;        // the current packed DIB, owned
  HBITMAP pictureBitmap;       // made from picture once per load or paste, owned
  HPALETTE displayPalette;     // or null, owned
  LoadInfo* loadInfo;          // valid while fromZag5File is 1; owns its comment block
  int fromZag5File;
  int fromOtherSource;
  int loading;
  int saving;
  int handingToHv;             // 1 while SendToHv drives HV and serves messages meanwhile
  int zoomPercent;
  int aspectX;
  int aspectY;
  int adjustMode;
  int eliminationMode;
  int scaleXNum;
  int scaleXDen;
  int scaleYNum;
  int scaleYDen;
  int usePalette;
  int settingsRead;            // 1 once ReadSettings ran: only then are they written back
  int fitPending;              // 1 when a fit came while minimized: it is finished at restore
  wchar_t hvPath[128];
  wchar_t progressText[128];
  char commandToken[128];      // UTF-8, cut at a character boundary
  HWND headerDialog;           // the modeless header view, or null
  HMODULE shellLibrary;
  DragAcceptFilesFunction dragAcceptFiles;
  DragQueryFileFunction dragQueryFile;
  DragFinishFunction dragFinish;
  ProgressCallback loadCallBack;
  ProgressCallback saveCallBack;
  ProgressCallback filterCallBack;
};

extern ViewerState g_viewer;

inline bool PictureShown() { return g_viewer.fromZag5File || g_viewer.fromOtherSource; }
