// Files dropped on the main window. A drop restores (and so activates) the window, which
// would take the focus from a test beside it: hence a focus test.
#include "app/command_ids.h"
#include "app/viewer_state.h"
#include "tests/app/desktop_test_support.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace desktoptest;

namespace {

bool CopyTo(const std::wstring& from, const std::wstring& to) { return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0; }

bool AcceptsFiles(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; }

int FromZag5File(ViewerSession& viewer) {
  int shown = 0;
  viewer.onViewerThread([&] { shown = g_viewer.fromZag5File; });
  return shown;
}

// Drops onto a window with no picture; each case says whether its drop loads a picture. Names
// that do not load hold a sound ZAG5 file, so a wrong match would show.
TEST(DropTest, OnlyANameWhoseFirstDotStartsZ5IsLoaded) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring sample = SourceFile(L"samples/shapes_sf24.Z5");
    std::wstring bmp = SourceFile(L"tests/image/fixtures/bits24.bmp");
    std::wstring dir = viewer.directory();
    ASSERT_TRUE(CreateDirectoryW((dir + L"\\IMAGES.OLD").c_str(), nullptr));
    std::wstring longName(197, L'n');
    struct Case {
      const char* what;
      std::vector<std::pair<std::wstring, std::wstring>> files;   // name in the run directory, copied from
      bool loads;
    } cases[] = {
        {"a directory with a dot", {{L"IMAGES.OLD\\A.Z5", sample}}, false},
        {"A.B.Z5", {{L"A.B.Z5", sample}}, false},
        {"A.Z5.BAK", {{L"A.Z5.BAK", sample}}, false},
        {"lower-case .z5", {{L"lower.z5", sample}}, true},
        {"three files, only the second matches", {{L"one.bmp", bmp}, {L"two.Z5", sample}, {L"three.Z5.BAK", bmp}}, true},
        {"a Japanese name", {{L"日本語の絵.Z5", sample}}, true},
        {"a name of 200 characters", {{longName + L".Z5", sample}}, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::vector<std::wstring> names;
      for (const auto& [name, from] : c.files) {
        names.push_back(dir + L"\\" + name);
        ASSERT_TRUE(CopyTo(from, names.back()));
      }
      viewer.onViewerThread([] { ReleasePicture(); });
      HDROP drop = MakeDrop(names);
      viewer.postMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop));
      EXPECT_TRUE(viewer.waitUntil([&] { return Released(drop); }));
      if (c.loads) {
        EXPECT_TRUE(viewer.waitUntil([&] { return FromZag5File(viewer) == 1; }));
      } else {
        viewer.onViewerThread([] {});   // the drop has been handled
        EXPECT_EQ(FromZag5File(viewer), 0);
      }
      EXPECT_TRUE(viewer.noDialogFor(100));
      EXPECT_TRUE(MainMenuIsBack(viewer));
      EXPECT_TRUE(AcceptsFiles(viewer.mainWindow()));
      for (const std::wstring& name : names) DeleteFileW(name.c_str());
    }
  });
}

TEST(DropTest, DropWithoutAMatchStillRestoresTheWindow) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    ShowWindow(viewer.mainWindow(), SW_MINIMIZE);
    ASSERT_TRUE(viewer.waitUntil([&] { return IsIconic(viewer.mainWindow()) != FALSE; }));
    HDROP drop = MakeDrop({viewer.path(L"nothing.txt")});
    viewer.postMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop));
    EXPECT_TRUE(viewer.waitUntil([&] { return Released(drop); }));
    EXPECT_TRUE(viewer.waitUntil([&] { return IsIconic(viewer.mainWindow()) == FALSE; }));
    EXPECT_TRUE(viewer.noDialogFor(100));
  });
}

// While a dropped file loads, the window takes no drops; one that comes anyway is released and
// ignored, and the load goes on to its end.
TEST(DropTest, DropDuringALoadIsReleasedAndIgnored) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring first = viewer.path(L"first.Z5");
    std::wstring second = viewer.path(L"second.Z5");
    ASSERT_TRUE(CopyTo(SourceFile(L"samples/chelsea_ss24.Z5"), first));
    ASSERT_TRUE(CopyTo(SourceFile(L"samples/shapes_sf24.Z5"), second));
    EXPECT_TRUE(AcceptsFiles(viewer.mainWindow()));

    // The pause command goes in right behind the drop, so the load stops at its first look
    // at the queue.
    viewer.postMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({first})));
    viewer.postCommand(CMD_BUSY_LOADING);
    bool loading = false;
    ASSERT_TRUE(viewer.waitUntil([&] {
      viewer.onViewerThread([&] { loading = g_viewer.loading == 1; });
      return loading;
    }));
    EXPECT_FALSE(AcceptsFiles(viewer.mainWindow()));
    HDROP late = MakeDrop({second});
    viewer.postMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(late));
    EXPECT_TRUE(viewer.waitUntil([&] { return Released(late); }));
    viewer.onViewerThread([&] { loading = g_viewer.loading == 1; });
    EXPECT_TRUE(loading);

    viewer.postCommand(CMD_BUSY_LOADING);   // resume
    ASSERT_TRUE(viewer.waitUntil([&] { return FromZag5File(viewer) == 1; }, 10000));
    EXPECT_TRUE(MainMenuIsBack(viewer));
    EXPECT_TRUE(AcceptsFiles(viewer.mainWindow()));
    EXPECT_TRUE(viewer.noDialogFor(200));
    viewer.onViewerThread([] {
      ASSERT_NE(g_viewer.loadInfo, nullptr);
      // The first file's 160 x 106 photograph, not the second's 128 x 96 shapes.
      EXPECT_EQ(g_viewer.loadInfo->width, 160);
      EXPECT_EQ(g_viewer.loadInfo->height, 106);
    });
  });
}

// Every modal dialog and box of the viewer disables its window; a drop that comes meanwhile
// (and a command another program posts) is released and ignored, and starts nothing inside
// the dialog's loop.
TEST(DropTest, DropsAndCommandsDuringAModalDialogOrBoxAreIgnored) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring dropped = viewer.path(L"dropped.Z5"), target = viewer.path(L"exists.Z5");
    ASSERT_TRUE(CopyTo(SourceFile(L"samples/shapes_sf24.Z5"), dropped));
    ASSERT_TRUE(CopyTo(SourceFile(L"samples/shapes_sf24.Z5"), target));
    ASSERT_TRUE(ShowPicture(viewer, MakeTestPicture(64, 48, PatternColour)));
    const char kText[] = "only text";
    auto saveHeader = [&] {
      viewer.postCommand(CMD_SAVE_AS);
      return viewer.fillOpenFileDialog(target) ? viewer.waitForDialog(L"ZAG5 Header") : nullptr;
    };
    const struct {
      const char* label;
      std::function<HWND()> open;
      std::function<void(HWND)> close;
    } kModals[] = {
        {"View dialog", [&] { viewer.postCommand(CMD_VIEW); return viewer.waitForDialog(L"View"); },
         [&](HWND d) { viewer.pressButton(d, IDCANCEL); }},
        {"save header dialog", saveHeader, [&](HWND d) { viewer.pressButton(d, IDCANCEL); }},
        {"overwrite question",
         [&]() -> HWND {
           HWND header = saveHeader();
           if (!header) return nullptr;
           viewer.pressButton(header, IDOK);
           return viewer.waitForAnyMessageBox();
         },
         [&](HWND box) {
           viewer.pressButton(box, IDNO);
           viewer.waitForClosed(box);
           HWND header = viewer.waitForDialog(L"ZAG5 Header");
           ASSERT_NE(header, nullptr) << "No goes back to the header dialog";
           viewer.pressButton(header, IDCANCEL);
           EXPECT_TRUE(viewer.waitForClosed(header));
         }},
        {"quit question", [&] { viewer.postMessage(WM_CLOSE); return viewer.waitForMessageBox(L"終了してもよろしいですか？"); },
         [&](HWND box) { viewer.pressButton(box, IDNO); }},
        {"About", [&] { viewer.postCommand(CMD_ABOUT); return viewer.waitForDialog(L"About"); },
         [&](HWND box) { viewer.pressButton(box, IDOK); }},
        {"paste error box",
         [&]() -> HWND {
           if (!PutOnClipboard(viewer, CF_TEXT, kText, sizeof kText)) return nullptr;
           viewer.postCommand(CMD_PASTE);
           return viewer.waitForMessageBox(L"DIBデータがないよ～ん。");
         },
         [&](HWND box) { viewer.pressButton(box, IDOK); }},
    };
    MemoryHandle picture = nullptr;
    viewer.onViewerThread([&] { picture = g_viewer.picture; });
    for (const auto& modal : kModals) {
      SCOPED_TRACE(modal.label);
      HWND dialog = modal.open();
      ASSERT_NE(dialog, nullptr);
      HDROP drop = MakeDrop({dropped});
      viewer.postMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop));
      viewer.postCommand(CMD_OPEN);
      viewer.postCommand(CMD_PASTE);
      EXPECT_TRUE(viewer.waitUntil([&] { return Released(drop); }));
      // Runs after the posted commands, inside the dialog's loop.
      viewer.onViewerThread([&] {
        EXPECT_EQ(g_viewer.loading, 0);
        EXPECT_EQ(g_viewer.picture, picture);
        EXPECT_EQ(g_viewer.fromZag5File, 0);
      });
      EXPECT_TRUE(IsWindow(dialog)) << "the dialog is still the one open";
      modal.close(dialog);
      ASSERT_TRUE(viewer.waitForClosed(dialog));
      // A dialog that has ended may linger hidden for a moment; only a shown one would count.
      HWND late = viewer.waitForWindow(
          [](HWND w) { return ViewerSession::className(w) == L"#32770" && IsWindowVisible(w); }, 300);
      EXPECT_EQ(late, nullptr) << "the posted commands were not run afterwards either";
      EXPECT_TRUE(MainMenuIsBack(viewer));
      viewer.onViewerThread([&] { EXPECT_EQ(g_viewer.picture, picture); });
    }
    EXPECT_TRUE(AcceptsFiles(viewer.mainWindow()));
  });
}

}  // namespace
