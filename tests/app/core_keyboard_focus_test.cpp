// The viewer from the keyboard alone: menus by Alt and their mnemonics, Enter and Escape in
// the View dialog, and the close question answered by its mnemonic.
#include "app/command_ids.h"
#include "app/viewer_state.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

namespace {
TEST(KeyboardTest, ViewDialogByMnemonicsEnterAndEscape) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    ASSERT_TRUE(viewer.bringToFront(viewer.mainWindow()));
    viewer.pressKeys({VK_MENU, 'V'});
    viewer.pressKey('V');
    HWND dialog = viewer.waitForDialog(L"View");
    ASSERT_NE(dialog, nullptr);
    // The zoom field has the focus with its text selected: typing replaces it.
    viewer.typeText(L"50");
    viewer.pressKey(VK_TAB);
    viewer.typeText(L"3");
    viewer.pressKey(VK_RETURN);
    ASSERT_TRUE(viewer.waitForClosed(dialog));
    viewer.onViewerThread([] {
      EXPECT_EQ(g_viewer.zoomPercent, 50);
      EXPECT_EQ(g_viewer.aspectX, 3);
    });

    viewer.pressKeys({VK_MENU, 'V'});
    viewer.pressKey('V');
    dialog = viewer.waitForDialog(L"View");
    ASSERT_NE(dialog, nullptr);
    viewer.typeText(L"75");
    viewer.pressKey(VK_ESCAPE);
    ASSERT_TRUE(viewer.waitForClosed(dialog));
    viewer.onViewerThread([] { EXPECT_EQ(g_viewer.zoomPercent, 50); });
  });
}

TEST(KeyboardTest, PaletteByMnemonicsAndAltF4AsksBeforeClosing) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    ASSERT_TRUE(viewer.bringToFront(viewer.mainWindow()));
    viewer.pressKeys({VK_MENU, 'V'});
    viewer.pressKey('P');
    viewer.onViewerThread([] { EXPECT_EQ(g_viewer.usePalette, 0); });

    viewer.pressKeys({VK_MENU, VK_F4});
    HWND box = viewer.waitForMessageBox(L"終了してもよろしいですか？");
    ASSERT_NE(box, nullptr);
    viewer.pressKey('N');
    ASSERT_TRUE(viewer.waitForClosed(box));
    EXPECT_TRUE(viewer.windowAlive()) << "N answers No";

    // Alt, F, X: Exit, with no question.
    viewer.pressKeys({VK_MENU, 'F'});
    viewer.pressKey('X');
    EXPECT_TRUE(viewer.waitForViewerEnd());
    EXPECT_NE(viewer.settingsText().find("palette=0"), std::string::npos);
  });
}
}  // namespace
