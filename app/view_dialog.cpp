/*
 * Runs the modal view dialog and carries its values to and from the viewer's global record.
 * ShowViewDialog copies the current settings into s_viewData and passes its address to the dialog,
 * where onInit keeps the pointer and fills the controls. On OK, onOk reads the controls into a
 * copy and stores it only if acceptValues agrees. ShowViewDialog then copies the record back to
 * g_viewer, recomputes the scale and fits the window; after a cancel g_viewer stays as it was.
 */
#include "app/view_dialog.h"

#include "app/command_ids.h"
#include "app/display.h"
#include "app/feedback.h"
#include "app/scale.h"
#include "app/viewer_state.h"
#include "image/dib.h"

namespace {
ViewDialogData s_viewData;

int readNumber(HWND dialog, int id) {
  BOOL ok = FALSE;
  int value = static_cast<int>(GetDlgItemInt(dialog, id, &ok, TRUE));
  // Empty, non-numeric or out-of-range text reads as 0, which acceptValues then refuses.
  return ok ? value : 0;
}

bool fitsForPicture(const ViewDialogData& data) {
  // With no picture there is no size to overflow, so the zoom and aspect pass.
  if (!PictureShown() || !g_viewer.picture) return true;
  DibInfo info{};
  GetDibInfo(g_viewer.picture, &info);
  ScaleFractions f = AspectFractions(data.aspectX, data.aspectY, data.adjustMode);
  return ScaleFits32(info.width, f.xNum, f.xDen, data.zoomPercent) &&
         ScaleFits32(info.height, f.yNum, f.yDen, data.zoomPercent);
}

// Values that would give an empty, negative or wrapped size keep the dialog open.
bool acceptValues(HWND dialog, const ViewDialogData& data) {
  // Tested first, so that the fraction and size checks in fitsForPicture only see values of 1 or
  // more.
  if (data.zoomPercent <= 0 || data.aspectX <= 0 || data.aspectY <= 0) {
    ShowMessage(L"ズームとアスペクト比には 1 以上の数を入れてください。", dialog);
    return false;
  }
  if (!fitsForPicture(data)) {
    ShowMessage(L"表示サイズが大きすぎます。", dialog);
    return false;
  }
  return true;
}

void onInit(HWND dialog, ViewDialogData* data) {
  // Later messages find the record through this slot, which is zero until it is set here.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(data));
  SetDlgItemInt(dialog, IDC_VIEW_ZOOM, static_cast<UINT>(data->zoomPercent), TRUE);
  SetDlgItemInt(dialog, IDC_VIEW_ASPECT_X, static_cast<UINT>(data->aspectX), TRUE);
  SetDlgItemInt(dialog, IDC_VIEW_ASPECT_Y, static_cast<UINT>(data->aspectY), TRUE);
  if (data->adjustMode == 0) CheckDlgButton(dialog, IDC_VIEW_SHRINK, BST_CHECKED);
  if (data->adjustMode == 1) CheckDlgButton(dialog, IDC_VIEW_ENLARGE, BST_CHECKED);
  static const int kElimination[] = {IDC_VIEW_BLACK_ON_WHITE, IDC_VIEW_COLOR_ON_COLOR, IDC_VIEW_WHITE_ON_BLACK};
  // Guards the table index. Another value leaves all three buttons unchecked.
  if (data->eliminationMode >= 0 && data->eliminationMode <= 2) {
    CheckDlgButton(dialog, kElimination[data->eliminationMode], BST_CHECKED);
  }
}

void onOk(HWND dialog, ViewDialogData* data) {
  // Starting from the stored record keeps the default aspect, and also a mode for which no button
  // is checked.
  ViewDialogData read = *data;
  read.zoomPercent = readNumber(dialog, IDC_VIEW_ZOOM);
  read.aspectX = readNumber(dialog, IDC_VIEW_ASPECT_X);
  read.aspectY = readNumber(dialog, IDC_VIEW_ASPECT_Y);
  if (IsDlgButtonChecked(dialog, IDC_VIEW_SHRINK) == BST_CHECKED) read.adjustMode = 0;
  if (IsDlgButtonChecked(dialog, IDC_VIEW_ENLARGE) == BST_CHECKED) read.adjustMode = 1;
  if (IsDlgButtonChecked(dialog, IDC_VIEW_BLACK_ON_WHITE) == BST_CHECKED) read.eliminationMode = 0;
  if (IsDlgButtonChecked(dialog, IDC_VIEW_COLOR_ON_COLOR) == BST_CHECKED) read.eliminationMode = 1;
  if (IsDlgButtonChecked(dialog, IDC_VIEW_WHITE_ON_BLACK) == BST_CHECKED) read.eliminationMode = 2;
  // Without EndDialog the dialog stays open with the typed text, and `*data` is unchanged.
  if (!acceptValues(dialog, read)) return;
  *data = read;
  EndDialog(dialog, IDOK);
}
}  // namespace

INT_PTR CALLBACK ViewDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* data = reinterpret_cast<ViewDialogData*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      onInit(dialog, reinterpret_cast<ViewDialogData*>(lParam));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: onOk(dialog, data); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        // Only the two aspect fields change; nothing is stored until OK reads them back.
        case IDC_VIEW_DEFAULT:
          SetDlgItemInt(dialog, IDC_VIEW_ASPECT_X, static_cast<UINT>(data->defaultAspectX), TRUE);
          SetDlgItemInt(dialog, IDC_VIEW_ASPECT_Y, static_cast<UINT>(data->defaultAspectY), TRUE);
          return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

INT_PTR ShowViewDialog(HWND owner) {
  s_viewData.zoomPercent = g_viewer.zoomPercent;
  // The flag is tested before the pointer because loadInfo is valid only for a picture from a ZAG5
  // file. Other pictures get 1:1 as their default.
  if (g_viewer.fromZag5File && g_viewer.loadInfo) {
    DisplayAspect(g_viewer.loadInfo->aspectX, g_viewer.loadInfo->aspectY, &s_viewData.defaultAspectX,
                  &s_viewData.defaultAspectY);
  } else {
    s_viewData.defaultAspectX = 1;
    s_viewData.defaultAspectY = 1;
  }
  s_viewData.aspectX = g_viewer.aspectX;
  s_viewData.aspectY = g_viewer.aspectY;
  s_viewData.adjustMode = g_viewer.adjustMode;
  s_viewData.eliminationMode = g_viewer.eliminationMode;

  INT_PTR result = DialogBoxParamW(g_viewer.instance, L"ViewDialog", owner, ViewDialogProc,
                                   reinterpret_cast<LPARAM>(&s_viewData));
  // Covers a cancel as well as a dialog that could not be created (0 or -1): neither touches
  // g_viewer.
  if (result != IDOK) return result;
  g_viewer.zoomPercent = s_viewData.zoomPercent;
  g_viewer.aspectX = s_viewData.aspectX;
  g_viewer.aspectY = s_viewData.aspectY;
  g_viewer.adjustMode = s_viewData.adjustMode;
  g_viewer.eliminationMode = s_viewData.eliminationMode;
  // Runs once all five fields are stored, and before the window is fitted.
  ComputeScale();
  if (g_viewer.picture) {
    DibInfo info{};
    GetDibInfo(g_viewer.picture, &info);
    FitWindowToPicture(info.width, info.height);
  }
  return result;
}
