// The View dialog: its fields, Ok, Cancel, "Default" and the values it refuses.
#include "app/command_ids.h"
#include "app/display.h"
#include "app/viewer_state.h"
#include "image/dib.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

namespace {
// The two refusals differ only in their text, so the tests look for the box by it to learn which
// check stopped the value.
const wchar_t kNotPositive[] = L"ズームとアスペクト比には 1 以上の数を入れてください。";
const wchar_t kTooLarge[] = L"表示サイズが大きすぎます。";

// Builds a patterned picture and installs it on the viewer thread. With a LoadInfo it counts as a
// ZAG5 file and brings its own aspect ratio; without one it counts as a BMP file. The result is
// false when InstallPicture refuses, so callers assert on it.
bool install(ViewerSession& viewer, int width, int height, LoadInfo* info = nullptr) {
  bool installed = false;
  void* picture = MakeTestPicture(width, height, PatternColour);
  viewer.onViewerThread([&] {
    PictureSource source = info ? PictureSource::kZag5File : PictureSource::kBmpFile;
    installed = InstallPicture(picture, source, info, width, height, true);
  });
  return installed;
}

// The command is posted, not sent, so the test thread is free to look for the dialog while the
// viewer handles the command. The result can be null and is checked by the callers.
HWND openViewDialog(ViewerSession& viewer) {
  viewer.postCommand(CMD_VIEW);
  return viewer.waitForDialog(L"View");
}

std::wstring field(HWND dialog, int id) { return ViewerSession::windowText(GetDlgItem(dialog, id)); }

// Replaces the whole text whatever has the focus or is selected, unlike typed keys.
void setField(HWND dialog, int id, const wchar_t* text) {
  SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

bool isChecked(HWND dialog, int id) { return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// BM_CLICK is sent, so the dialog has handled the click when this returns. Callers read the
// changed fields on the very next line.
void click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// A client rectangle starts at 0, 0, so its right and bottom are the width and height.
SIZE clientSize(ViewerSession& viewer) {
  RECT rect{};
  GetClientRect(viewer.mainWindow(), &rect);
  return {rect.right, rect.bottom};
}

TEST(ViewDialogTest, FieldsShowTheViewAndOkAppliesThem) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    ASSERT_TRUE(install(viewer, 640, 400));
    HWND dialog = openViewDialog(viewer);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(field(dialog, IDC_VIEW_ZOOM), L"100");
    EXPECT_EQ(field(dialog, IDC_VIEW_ASPECT_X), L"1");
    EXPECT_EQ(field(dialog, IDC_VIEW_ASPECT_Y), L"1");
    EXPECT_TRUE(isChecked(dialog, IDC_VIEW_SHRINK));
    EXPECT_FALSE(isChecked(dialog, IDC_VIEW_ENLARGE));
    EXPECT_TRUE(isChecked(dialog, IDC_VIEW_COLOR_ON_COLOR));
    EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, IDOK), GWL_STYLE) & BS_DEFPUSHBUTTON, BS_DEFPUSHBUTTON);
    viewer.saveScreenshot(dialog, L"view_dialog");

    setField(dialog, IDC_VIEW_ZOOM, L"50");
    setField(dialog, IDC_VIEW_ASPECT_X, L"2");
    // Enlarge and white-on-black are both unlike the choices the dialog opened with, so the modes
    // 1 and 2 read back below can only come from these clicks.
    click(dialog, IDC_VIEW_ENLARGE);
    click(dialog, IDC_VIEW_WHITE_ON_BLACK);
    EXPECT_FALSE(isChecked(dialog, IDC_VIEW_SHRINK)) << "adjust modes are one choice";
    EXPECT_FALSE(isChecked(dialog, IDC_VIEW_COLOR_ON_COLOR)) << "stretch modes are one choice";
    viewer.pressButton(dialog, IDOK);
    ASSERT_TRUE(viewer.waitForClosed(dialog));
    viewer.onViewerThread([] {
      EXPECT_EQ(g_viewer.zoomPercent, 50);
      EXPECT_EQ(g_viewer.aspectX, 2);
      EXPECT_EQ(g_viewer.aspectY, 1);
      EXPECT_EQ(g_viewer.adjustMode, 1);
      EXPECT_EQ(g_viewer.eliminationMode, 2);
    });
    // Half of 640 x 400 is 320 x 200. Enlarging for 2 : 1 then doubles the width to 640 and leaves
    // the height at 200.
    SIZE size = clientSize(viewer);
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 200);
  });
}

// Ok fits a tiny picture as a load does, below a menu bar that wraps, and out of a maximized
// window.
TEST(ViewDialogTest, OkFitsATinyPictureWholeUnderAWrappedMenuBar) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    ASSERT_TRUE(install(viewer, 16, 4));
    viewer.postMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    // The maximize command was only posted, so the test waits for it to take effect before opening
    // the dialog.
    ASSERT_TRUE(viewer.waitUntil([&] { return IsZoomed(viewer.mainWindow()) != FALSE; }));
    HWND dialog = openViewDialog(viewer);
    ASSERT_NE(dialog, nullptr);
    setField(dialog, IDC_VIEW_ZOOM, L"300");
    viewer.pressButton(dialog, IDOK);
    ASSERT_TRUE(viewer.waitForClosed(dialog));
    // This call has no work of its own. It returns once the viewer thread has got round to it,
    // after the dialog's closing, so the window is measured when its resize is done.
    viewer.onViewerThread([] {});
    EXPECT_FALSE(IsZoomed(viewer.mainWindow()));
    // At 300% the picture of 16 x 4 becomes 48 x 12. The height must match exactly, but a window
    // may not get as narrow as 48, so the width is only a lower limit.
    EXPECT_EQ(clientSize(viewer).cy, 12);
    EXPECT_GE(clientSize(viewer).cx, 48);
  });
}

TEST(ViewDialogTest, DefaultRestoresThePicturesOwnRatioAndCancelKeepsTheOld) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    // The picture's own ratio of 4 : 3 travels in its LoadInfo; this is what the Default button
    // has to find again.
    auto* info = new LoadInfo{};
    info->aspectX = 4;
    info->aspectY = 3;
    ASSERT_TRUE(install(viewer, 64, 48, info));
    HWND dialog = openViewDialog(viewer);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(field(dialog, IDC_VIEW_ASPECT_X), L"4");
    // Storing 1 : 1 first makes the view differ from the picture's own ratio. Otherwise Default
    // would change nothing and the test could not tell whether it works.
    setField(dialog, IDC_VIEW_ASPECT_X, L"1");
    setField(dialog, IDC_VIEW_ASPECT_Y, L"1");
    viewer.pressButton(dialog, IDOK);
    ASSERT_TRUE(viewer.waitForClosed(dialog));

    dialog = openViewDialog(viewer);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(field(dialog, IDC_VIEW_ASPECT_X), L"1");
    click(dialog, IDC_VIEW_DEFAULT);
    EXPECT_EQ(field(dialog, IDC_VIEW_ASPECT_X), L"4");
    EXPECT_EQ(field(dialog, IDC_VIEW_ASPECT_Y), L"3");
    EXPECT_TRUE(IsWindowVisible(dialog)) << "Default keeps the dialog open";
    // The fields now say 4 : 3 but the view is still 1 : 1, so Cancel must drop what Default
    // filled in.
    viewer.pressButton(dialog, IDCANCEL);
    ASSERT_TRUE(viewer.waitForClosed(dialog));
    viewer.onViewerThread([] {
      EXPECT_EQ(g_viewer.aspectX, 1);
      EXPECT_EQ(g_viewer.aspectY, 1);
    });

    // Any other picture's own ratio is 1 : 1.
    ASSERT_TRUE(install(viewer, 64, 48));
    // Sets 5 : 1 directly in the state, so that Default has something to change back to 1 : 1.
    viewer.onViewerThread([] { g_viewer.aspectX = 5; });
    dialog = openViewDialog(viewer);
    ASSERT_NE(dialog, nullptr);
    click(dialog, IDC_VIEW_DEFAULT);
    EXPECT_EQ(field(dialog, IDC_VIEW_ASPECT_X), L"1");
    EXPECT_EQ(field(dialog, IDC_VIEW_ASPECT_Y), L"1");
    viewer.pressButton(dialog, IDCANCEL);
    ASSERT_TRUE(viewer.waitForClosed(dialog));
  });
}

TEST(ViewDialogTest, ValuesThatGiveNoSensibleSizeAreRefusedAndTheDialogStays) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    ASSERT_TRUE(install(viewer, 640, 400));
    HWND dialog = openViewDialog(viewer);
    ASSERT_NE(dialog, nullptr);
    // Each row spoils one field; a null refusal means that the value is accepted. 99999999999 does
    // not fit in 32 bits and is refused as no positive number. 2000000000 does fit, but it would
    // scale a width of 640 to 12,800,000,000, so it is refused for its size.
    struct {
      int id;
      const wchar_t* text;
      const wchar_t* refusal;
    } cases[] = {
        {IDC_VIEW_ZOOM, L"0", kNotPositive},         {IDC_VIEW_ZOOM, L"-5", kNotPositive},
        {IDC_VIEW_ZOOM, L"abc", kNotPositive},       {IDC_VIEW_ASPECT_X, L"0", kNotPositive},
        {IDC_VIEW_ASPECT_Y, L"-1", kNotPositive},    {IDC_VIEW_ZOOM, L"99999999999", kNotPositive},
        {IDC_VIEW_ZOOM, L"2000000000", kTooLarge},   {IDC_VIEW_ASPECT_X, L"65535", nullptr},
    };
    for (const auto& c : cases) {
      // Starts each round from values that are accepted, so the refusal can only be due to the one
      // field set after them.
      setField(dialog, IDC_VIEW_ZOOM, L"100");
      setField(dialog, IDC_VIEW_ASPECT_X, L"1");
      setField(dialog, IDC_VIEW_ASPECT_Y, L"1");
      setField(dialog, c.id, c.text);
      viewer.pressButton(dialog, IDOK);
      // The accepted row has to stay last in the table, because its Ok closes the dialog that the
      // other rows still need.
      if (!c.refusal) continue;
      HWND box = viewer.waitForMessageBox(c.refusal);
      ASSERT_NE(box, nullptr) << c.text;
      EXPECT_EQ(viewer.windowText(box), L"Message");
      viewer.pressButton(box, IDOK);
      // The next row may expect the same text, so this box must be gone before another is looked
      // for.
      ASSERT_TRUE(viewer.waitForClosed(box));
      EXPECT_TRUE(IsWindowVisible(dialog)) << c.text;
    }
    // 65535 : 1 in shrink mode fits; the dialog closed with it.
    ASSERT_TRUE(viewer.waitForClosed(dialog));
    viewer.onViewerThread([] {
      EXPECT_EQ(g_viewer.zoomPercent, 100);
      EXPECT_EQ(g_viewer.aspectX, 65535);
    });
  });
}

TEST(ViewDialogTest, OkWithNoPictureStoresTheViewWithoutResizing) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    // The outer rectangle is compared, so a move of the window fails the test as well as a resize.
    RECT before{};
    GetWindowRect(viewer.mainWindow(), &before);
    HWND dialog = openViewDialog(viewer);
    ASSERT_NE(dialog, nullptr);
    setField(dialog, IDC_VIEW_ZOOM, L"200");
    viewer.pressButton(dialog, IDOK);
    ASSERT_TRUE(viewer.waitForClosed(dialog));
    // Reading the zoom on the viewer thread also waits for the work of Ok to end, so the second
    // rectangle is not taken too early.
    viewer.onViewerThread([] { EXPECT_EQ(g_viewer.zoomPercent, 200); });
    RECT after{};
    GetWindowRect(viewer.mainWindow(), &after);
    EXPECT_TRUE(EqualRect(&before, &after));
  });
}
}  // namespace
