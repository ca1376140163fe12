// Opening while the window is maximized or minimized: the picture is fitted to the restored
// window, so that it is shown whole at its size.
#include "tests/app/files_fixtures.h"

namespace {
// The lambda fills a local of this function, so the helper relies on onViewerThread returning only
// after the lambda has run.
SIZE clientSize(const ViewerSession& viewer) {
  RECT rect{};
  viewer.onViewerThread([&] { GetClientRect(viewer.mainWindow(), &rect); });
  return {rect.right - rect.left, rect.bottom - rect.top};
}

bool zoomed(const ViewerSession& viewer) {
  bool result = false;
  viewer.onViewerThread([&] { result = IsZoomed(viewer.mainWindow()) != FALSE; });
  return result;
}

bool iconic(const ViewerSession& viewer) {
  bool result = false;
  viewer.onViewerThread([&] { result = IsIconic(viewer.mainWindow()) != FALSE; });
  return result;
}

// The command is posted and takes effect later, so callers wait for the new state before they go
// on.
void systemCommand(const ViewerSession& viewer, WPARAM command) { viewer.postMessage(WM_SYSCOMMAND, command); }

TEST(WindowStateTest, OpeningWhileMaximizedRestoresTheWindowAndFitsIt) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    // The three pictures differ in size, so a window still fitted to an earlier one fails the
    // checks.
    std::wstring first = viewer.path(L"first.Z5"), second = viewer.path(L"second.Z5");
    std::wstring bmp = viewer.path(L"third.bmp");
    SaveTestFile(first, 600, 100);
    SaveTestFile(second, 200, 100);
    WriteBmp8(bmp, 120, 90);
    ASSERT_TRUE(OpenZag5(viewer, first));

    const struct {
      const wchar_t* label;
      int command;
      std::wstring path;
      LONG width, height;
    } kOpens[] = {{L"ZAG5", CMD_OPEN, second, 200, 100}, {L"BMP", CMD_OPEN_BMP, bmp, 120, 90}};
    for (const auto& open : kOpens) {
      SCOPED_TRACE(testing::Message() << open.label);
      systemCommand(viewer, SC_MAXIMIZE);
      ASSERT_TRUE(viewer.waitUntil([&] { return zoomed(viewer); }));
      // The handle is taken before opening, so that the wait below can tell the new picture from
      // the one still shown.
      MemoryHandle before = Snapshot(viewer).picture;
      ASSERT_TRUE(OpenThroughDialog(viewer, open.command, open.path));
      ASSERT_TRUE(WaitForNewPicture(viewer, before));
      EXPECT_FALSE(zoomed(viewer));
      SIZE size = clientSize(viewer);
      EXPECT_EQ(size.cx, open.width);
      EXPECT_EQ(size.cy, open.height);
      // The screenshot's name is fixed, so only one of the two rounds takes it.
      if (open.command == CMD_OPEN) viewer.saveScreenshot(viewer.mainWindow(), L"opened_while_maximized");
      // Restore has nothing more to do: the window is the picture's already.
      systemCommand(viewer, SC_RESTORE);
      // A restore that changes nothing leaves no state to wait for. The empty call goes through
      // the viewer's thread instead, to let the posted command be handled before the size is read
      // again.
      viewer.onViewerThread([] {});
      size = clientSize(viewer);
      EXPECT_EQ(size.cx, open.width);
      EXPECT_EQ(size.cy, open.height);
    }
  });
}

TEST(WindowStateTest, ALoadThatEndsWhileMinimizedIsShownWholeAtRestore) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring first = viewer.path(L"wide.Z5"), second = viewer.path(L"tall.Z5");
    SaveTestFile(first, 600, 100);
    // This picture is narrower and taller than the first, so a window that kept either dimension
    // would be noticed.
    SaveTestFile(second, 200, 300);
    ASSERT_TRUE(OpenZag5(viewer, first));
    systemCommand(viewer, SC_MINIMIZE);
    ASSERT_TRUE(viewer.waitUntil([&] { return iconic(viewer); }));
    ASSERT_TRUE(OpenZag5(viewer, second));
    EXPECT_TRUE(iconic(viewer)) << "the load does not restore the window by itself";

    systemCommand(viewer, SC_RESTORE);
    ASSERT_TRUE(viewer.waitUntil([&] { return !iconic(viewer); }));
    // The window stops being iconic before the viewer need have finished handling the restore, so
    // its thread is given the chance to finish before the size is read.
    viewer.onViewerThread([] {});
    SIZE size = clientSize(viewer);
    EXPECT_EQ(size.cx, 200);
    EXPECT_EQ(size.cy, 300);
    EXPECT_FALSE(zoomed(viewer));
    viewer.saveScreenshot(viewer.mainWindow(), L"restored_after_minimized_load");
  });
}
}  // namespace
