// Start-up with a ZAG5.DLL of another version: the box, and no window. This program runs
// beside a stand-in library (other_version/) instead of the real one.
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

namespace {
TEST(VersionTest, AnotherLibraryVersionStopsTheStart) {
  bool boxSeen = false;
  RunViewerTest({}, [&](ViewerSession& viewer) {
    HWND box = viewer.waitForMessageBox(L"\"ZAG5.DLL\" のバージョンが違います。");
    ASSERT_NE(box, nullptr);
    boxSeen = true;
    EXPECT_EQ(viewer.windowText(box), L"Error !");
    viewer.pressButton(box, IDOK);
    ASSERT_TRUE(viewer.waitForViewerEnd());
    EXPECT_TRUE(viewer.startFailed());
    EXPECT_FALSE(viewer.windowAlive());
    EXPECT_EQ(viewer.settingsText(), "") << "settings are neither read nor written";
  });
  EXPECT_TRUE(boxSeen);
}
}  // namespace
