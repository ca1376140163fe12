// The settings file: read at creation, "palette" written back at destruction.
#include "app/command_ids.h"
#include "app/viewer_state.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

namespace {
bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The text is empty while the viewer runs and filled once it has ended, so the defaults are not
// written at start-up. The missing hvpath shows that a default path is not saved.
TEST(SettingsTest, WithoutAFileTheDefaultsHoldAndOnlyPaletteIsWritten) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    viewer.onViewerThread([] {
      EXPECT_EQ(g_viewer.usePalette, 1);
      EXPECT_STREQ(g_viewer.hvPath, L"hv.exe");
    });
    EXPECT_EQ(viewer.settingsText(), "");
    viewer.postCommand(CMD_EXIT);
    ASSERT_TRUE(viewer.waitForViewerEnd());
    std::string written = viewer.settingsText();
    EXPECT_TRUE(has(written, "[z5win32]")) << written;
    EXPECT_TRUE(has(written, "palette=1")) << written;
    EXPECT_FALSE(has(written, "hvpath")) << written;
  });
}

// Any value but 0 counts as on, yet the number itself is kept: 5 checks the menu item and goes
// back to the file as 5 when nobody toggles it.
TEST(SettingsTest, PaletteFiveStaysFiveAndHvPathIsRead) {
  ViewerOptions options;
  options.settings = "[z5win32]\r\npalette=5\r\nhvpath=C:\\tools\\hv.exe -x\r\n";
  RunViewerTest(options, [](ViewerSession& viewer) {
    viewer.onViewerThread([] {
      EXPECT_EQ(g_viewer.usePalette, 5);
      EXPECT_STREQ(g_viewer.hvPath, L"C:\\tools\\hv.exe -x");
    });
    EXPECT_TRUE(viewer.menuState(CMD_PALETTE) & MF_CHECKED);
    viewer.postMessage(WM_CLOSE);
    ASSERT_TRUE(viewer.answerMessageBox(L"終了してもよろしいですか？", IDYES));
    // The file is written as the viewer goes down, so it can be read for the result only after
    // this wait.
    ASSERT_TRUE(viewer.waitForViewerEnd());
    std::string written = viewer.settingsText();
    EXPECT_TRUE(has(written, "palette=5")) << written;
    EXPECT_TRUE(has(written, "hvpath=C:\\tools\\hv.exe -x")) << "the file's other keys stay: " << written;
  });
}

// Starting from 5, one toggle gives 0 and two give 1; the 5 does not come back. This is the
// counterpart of the untouched value that stays 5.
TEST(SettingsTest, TogglingPaletteWritesZeroOrOne) {
  for (int toggles : {1, 2}) {
    ViewerOptions options;
    options.settings = "[z5win32]\r\npalette=5\r\n";
    RunViewerTest(options, [toggles](ViewerSession& viewer) {
      for (int i = 0; i < toggles; ++i) viewer.postCommand(CMD_PALETTE);
      // The menu is checked before Exit is posted, since it goes away with the window.
      bool on = toggles % 2 == 0;
      EXPECT_EQ((viewer.menuState(CMD_PALETTE) & MF_CHECKED) != 0, on);
      viewer.postCommand(CMD_EXIT);
      ASSERT_TRUE(viewer.waitForViewerEnd());
      EXPECT_TRUE(has(viewer.settingsText(), on ? "palette=1" : "palette=0")) << viewer.settingsText();
    });
  }
}

// Of the 200 characters in the file 127 are kept, and the over-long value does not disturb the
// palette key beside it.
TEST(SettingsTest, PaletteOffAndALongHvPathIsCut) {
  ViewerOptions options;
  options.settings = "[z5win32]\r\npalette=0\r\nhvpath=" + std::string(200, 'h') + "\r\n";
  RunViewerTest(options, [](ViewerSession& viewer) {
    EXPECT_FALSE(viewer.menuState(CMD_PALETTE) & MF_CHECKED);
    viewer.onViewerThread([] {
      EXPECT_EQ(g_viewer.usePalette, 0);
      EXPECT_EQ(std::wstring(g_viewer.hvPath), std::wstring(127, L'h'));
    });
  });
}
}  // namespace
