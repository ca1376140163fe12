// The menu bar: busy menus, SwitchMenu over many switches, the Palette toggle, pause and
// resume, and closing while a run is busy.
#include "app/command_ids.h"
#include "app/feedback.h"
#include "app/main_window.h"
#include "app/viewer_state.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
TEST(MenuTest, EachBusyMenuIsOneItemOnTheBar) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    struct {
      const wchar_t* menu;
      const wchar_t* text;
      int id;
    } busy[] = {
        {L"LoadingMenu", L"ただいまロード中です...", CMD_BUSY_LOADING},
        {L"SavingMenu", L"ただいまセーブ中です...", CMD_BUSY_SAVING},
        {L"DecreasingMenu", L"ただいま減色中です...", CMD_BUSY_DECREASING},
        {L"CopyingMenu", L"ただいまクリップボードに貼り付け中です...", CMD_BUSY_COPYING},
        {L"PastingMenu", L"ただいまクリップボードから取り込み中です...", CMD_BUSY_PASTING},
        {L"CopyingToHvMenu", L"ただいまＨＶを起動中です...", CMD_BUSY_COPYING_TO_HV},
    };
    for (const auto& b : busy) {
      viewer.onViewerThread([&] { SwitchMenu(b.menu); });
      // The whole list of bar texts is compared, so a second item on the bar fails the test just
      // as a wrong text does.
      EXPECT_EQ(viewer.menuBarTexts(), std::vector<std::wstring>{b.text}) << b.menu;
      UINT state = 0;
      // GetMenuState gives 0xFFFFFFFF when no item has the id asked for, so this checks that the
      // visible text also carries its own command id.
      viewer.onViewerThread([&] { state = GetMenuState(GetMenu(viewer.mainWindow()), b.id, MF_BYCOMMAND); });
      EXPECT_NE(state, 0xFFFFFFFFu) << b.menu;
      // Preparing a busy menu changes nothing and finds none of the main menu's items.
      EXPECT_EQ(viewer.menuState(CMD_SAVE_AS), 0xFFFFFFFFu) << b.menu;
    }
    // The flag and the menu change within one call on the viewer thread, so the screenshot shows a
    // window whose state and menu agree.
    viewer.onViewerThread([] { g_viewer.loading = 1; SwitchMenu(L"LoadingMenu"); });
    viewer.saveScreenshot(viewer.mainWindow(), L"busy_menu_loading");
    viewer.onViewerThread([] { g_viewer.loading = 0; SwitchMenu(L"MainMenu"); });
    EXPECT_EQ(viewer.menuBarTexts().size(), 4u);
  });
}

TEST(MenuTest, AThousandSwitchesLeaveOneMenu) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    viewer.onViewerThread([] {
      std::vector<HMENU> seen;
      DWORD userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
      for (int i = 0; i < 1000; ++i) {
        // Even rounds put in LoadingMenu and odd ones MainMenu. The last round is 999, an odd
        // number, so the run ends on the main menu, which the check for four items below relies
        // on.
        SwitchMenu(i % 2 ? L"MainMenu" : L"LoadingMenu");
        seen.push_back(GetMenu(g_viewer.mainWindow));
      }
      int alive = 0;
      // IsMenu is false for a destroyed handle. Of the 1000 handles noted, only the one still on
      // the window may count.
      for (HMENU menu : seen) alive += IsMenu(menu) ? 1 : 0;
      EXPECT_EQ(alive, 1) << "every replaced menu is destroyed";
      // Where the system counts USER objects, the count has not grown with the switches.
      DWORD after = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
      // A count of 0 means that the system gave none, and then there is nothing to compare. The
      // margin of 5 leaves room for unrelated objects, while one menu left behind per switch would
      // add about 1000.
      if (userObjects != 0) {
        EXPECT_LE(after, userObjects + 5);
      }
    });
    EXPECT_EQ(viewer.menuBarTexts().size(), 4u);
  });
}

TEST(MenuTest, PaletteTwiceReturnsToTheFirstState) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    // The test starts from a checked item, so the first command must clear the setting and the
    // second must bring it back.
    EXPECT_TRUE(viewer.menuState(CMD_PALETTE) & MF_CHECKED);
    viewer.postCommand(CMD_PALETTE);
    viewer.onViewerThread([&] {
      EXPECT_EQ(g_viewer.usePalette, 0);
      // Unchecked at once, before the menu is next prepared.
      EXPECT_FALSE(GetMenuState(GetMenu(viewer.mainWindow()), CMD_PALETTE, MF_BYCOMMAND) & MF_CHECKED);
    });
    viewer.postCommand(CMD_PALETTE);
    viewer.onViewerThread([] { EXPECT_EQ(g_viewer.usePalette, 1); });
    EXPECT_TRUE(viewer.menuState(CMD_PALETTE) & MF_CHECKED);
  });
}

TEST(MenuTest, BusyItemsOfLoadAndSavePostThePauseMessage) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    // The same string gives the same message number wherever it is registered in the session, so
    // the test gets the viewer's number by name alone.
    UINT pause = RegisterWindowMessageW(L"ZAG5PAUSE");
    ASSERT_NE(pause, 0u);
    struct {
      int id;
      bool pauses;
    } items[] = {{CMD_BUSY_LOADING, true}, {CMD_BUSY_SAVING, true}, {CMD_BUSY_DECREASING, false}};
    for (const auto& item : items) {
      viewer.onViewerThread([&] {
        // SendMessageW returns after the handler has run, so a pause message it posted is already
        // in the queue. This code holds the viewer thread, so the message loop cannot take it
        // first. PM_REMOVE also keeps it from being counted for the next item.
        SendMessageW(viewer.mainWindow(), WM_COMMAND, static_cast<WPARAM>(item.id), 0);
        MSG message;
        bool posted = PeekMessageW(&message, viewer.mainWindow(), pause, pause, PM_REMOVE) != FALSE;
        EXPECT_EQ(posted, item.pauses) << item.id;
        if (posted) {
          EXPECT_EQ(message.wParam, 0u);
          EXPECT_EQ(message.lParam, 0);
        }
      });
    }
  });
}

TEST(MenuTest, CloseDuringARunOnlyBeeps) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    // One flag is raised at a time and lowered before the next round, which shows that loading or
    // saving alone is enough to hold off the close.
    for (int* flag : {&g_viewer.loading, &g_viewer.saving}) {
      viewer.onViewerThread([&] { *flag = 1; });
      viewer.postMessage(WM_CLOSE);
      // Null is the passing result: no question may appear during the wait.
      EXPECT_EQ(viewer.waitForAnyMessageBox(500), nullptr);
      EXPECT_TRUE(viewer.windowAlive());
      viewer.onViewerThread([&] { *flag = 0; });
    }
    // Exit clears the busy flags and closes at once.
    viewer.onViewerThread([] { g_viewer.loading = 1; });
    viewer.postCommand(CMD_EXIT);
    EXPECT_TRUE(viewer.waitForViewerEnd());
  });
}
}  // namespace
