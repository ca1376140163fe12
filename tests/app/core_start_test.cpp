// Start-up, the menu state it leaves, the command-line box and the ways the viewer closes.
#include "app/command_ids.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

namespace {
// Must match the viewer's text, since the tests find the box by it.
const wchar_t kQuitQuestion[] = L"終了してもよろしいですか？";

// Both helpers test single bits. The not-found value 0xFFFFFFFF has all bits set and would pass as
// greyed and checked, so the id has to be known to exist first.
bool greyed(UINT state) { return (state & MF_GRAYED) != 0; }
bool checked(UINT state) { return (state & MF_CHECKED) != 0; }

// The bar texts are compared with their & marks, which fix the mnemonics. Save As, Copy, Copy to
// HV and Header are the greyed commands, as no picture is installed yet.
TEST(StartTest, MenuAfterStartGreysWhatNeedsAPicture) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    EXPECT_EQ(viewer.windowText(viewer.mainWindow()), L"ZAG5 Load & Save Utility");
    EXPECT_EQ(viewer.menuBarTexts(), (std::vector<std::wstring>{L"&File", L"&View", L"&Edit", L"&Info"}));
    struct {
      int id;
      bool greyed;
    } table[] = {{CMD_OPEN, false}, {CMD_SAVE_AS, true},  {CMD_OPEN_BMP, false}, {CMD_EXIT, false},
                 {CMD_VIEW, false}, {CMD_PALETTE, false}, {CMD_COPY, true},      {CMD_PASTE, false},
                 {CMD_COPY_TO_HV, true}, {CMD_HEADER, true}, {CMD_ABOUT, false}};
    for (const auto& item : table) {
      UINT state = viewer.menuState(item.id);
      ASSERT_NE(state, 0xFFFFFFFFu) << item.id;
      EXPECT_EQ(greyed(state), item.greyed) << item.id;
    }
    // Without a settings file the palette is on.
    EXPECT_TRUE(checked(viewer.menuState(CMD_PALETTE)));
  });
}

// -a and /b are passed over as options, first.Z5 is shown, and second.Z5 after it is ignored.
TEST(StartTest, CommandLineBoxShowsTheFirstName) {
  ViewerOptions options;
  options.commandLine = L"-a /b first.Z5 second.Z5";
  RunViewerTest(options, [](ViewerSession& viewer) {
    HWND box = viewer.waitForMessageBox(L"first.Z5");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(viewer.windowText(box), L"WIN32 Test Program");
    EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr) << "only an OK button";
    viewer.pressButton(box, IDOK);
    EXPECT_TRUE(viewer.waitForClosed(box));
  });
}

// With options only, there is no name to show, whether a space or a tab separates them. Open being
// enabled afterwards shows that the viewer did start and was not merely silent.
TEST(StartTest, OptionsAloneShowNoBox) {
  ViewerOptions options;
  options.commandLine = L"-a /b\t-c";
  RunViewerTest(options, [](ViewerSession& viewer) {
    EXPECT_TRUE(viewer.noDialogFor(1000));
    EXPECT_FALSE(greyed(viewer.menuState(CMD_OPEN)));
  });
}

TEST(StartTest, CloseAsksAndNoKeepsTheViewerRunning) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    viewer.postMessage(WM_CLOSE);
    HWND box = viewer.waitForMessageBox(kQuitQuestion);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(viewer.windowText(box), L"Message");
    viewer.pressButton(box, IDNO);
    // The first box must be gone before WM_CLOSE is posted again, or the second search could find
    // the old one.
    ASSERT_TRUE(viewer.waitForClosed(box));
    EXPECT_TRUE(viewer.windowAlive());

    viewer.postMessage(WM_CLOSE);
    ASSERT_TRUE(viewer.answerMessageBox(kQuitQuestion, IDYES));
    EXPECT_TRUE(viewer.waitForViewerEnd());
  });
}

TEST(StartTest, ExitClosesWithoutAQuestionAndWritesTheSettings) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    viewer.postCommand(CMD_EXIT);
    // Gives a question 300 ms to appear, so that its absence means something; the settings are
    // read only after the viewer has ended.
    EXPECT_EQ(viewer.waitForAnyMessageBox(300), nullptr);
    ASSERT_TRUE(viewer.waitForViewerEnd());
    std::string settings = viewer.settingsText();
    EXPECT_NE(settings.find("[z5win32]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("palette=1"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("hvpath"), std::string::npos) << settings;
  });
}
}  // namespace
