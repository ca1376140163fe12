// Installing a picture, fitting the window to it and painting it.
#include "app/display.h"
#include "app/feedback.h"
#include "app/main_window.h"
#include "app/viewer_state.h"
#include "image/dib.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

namespace {
// Installs a picture at its own size, read from the block, and returns what InstallPicture said.
// The lambda writes to a local by reference, so this relies on onViewerThread returning only after
// the work is done.
bool install(ViewerSession& viewer, void* picture, PictureSource source = PictureSource::kBmpFile,
             LoadInfo* info = nullptr) {
  bool installed = false;
  viewer.onViewerThread([&] {
    DibInfo dib{};
    GetDibInfo(picture, &dib);
    installed = InstallPicture(picture, source, info, dib.width, dib.height, true);
  });
  return installed;
}

SIZE clientSize(ViewerSession& viewer) {
  RECT rect{};
  GetClientRect(viewer.mainWindow(), &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Changes the scale of the picture already installed. The inputs go into g_viewer first, then the
// scale is computed and the window fitted to it; in another order the window would be fitted to
// the old scale.
void setView(ViewerSession& viewer, int aspectX, int aspectY, int adjustMode, int zoom) {
  viewer.onViewerThread([&] {
    g_viewer.aspectX = aspectX;
    g_viewer.aspectY = aspectY;
    g_viewer.adjustMode = adjustMode;
    g_viewer.zoomPercent = zoom;
    ComputeScale();
    DibInfo dib{};
    GetDibInfo(g_viewer.picture, &dib);
    FitWindowToPicture(dib.width, dib.height);
  });
}

TEST(DisplayTest, ClientAreaIsExactlyTheScaledPicture) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    ASSERT_TRUE(install(viewer, MakeTestPicture(640, 400, PatternColour)));
    SIZE size = clientSize(viewer);
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 400);
    // Mode 0 shrinks one side to reach the aspect and mode 1 enlarges the other: 2:1 turns 640x400
    // into 640x200 or 1280x400. The 199 in the 3:2 case, where exact arithmetic gives 200, fits
    // rounding down at each step: 400 * 2 / 3 = 266, then 266 * 75 / 100 = 199.
    struct {
      int aspectX, aspectY, adjustMode, zoom;
      LONG width, height;
    } cases[] = {
        {2, 1, 0, 100, 640, 200}, {1, 2, 0, 100, 320, 400}, {1, 2, 1, 100, 640, 800},
        {1, 1, 0, 50, 320, 200},  {3, 2, 0, 75, 480, 199},  {2, 1, 1, 100, 1280, 400},
    };
    for (const auto& c : cases) {
      setView(viewer, c.aspectX, c.aspectY, c.adjustMode, c.zoom);
      size = clientSize(viewer);
      EXPECT_EQ(size.cx, c.width) << c.aspectX << ":" << c.aspectY << " mode " << c.adjustMode << " zoom " << c.zoom;
      EXPECT_EQ(size.cy, c.height) << c.aspectX << ":" << c.aspectY << " mode " << c.adjustMode << " zoom " << c.zoom;
    }
  });
}

// Lines of the menu bar as it stands (its height over one line's).
int menuLines(HWND window) {
  MENUBARINFO bar{};
  bar.cbSize = sizeof bar;
  // A window whose bar cannot be read counts as 0 lines, which fails the checks for two or three.
  if (!GetMenuBarInfo(window, OBJID_MENU, 0, &bar)) return 0;
  int line = GetSystemMetrics(SM_CYMENU);
  // Half a line is added to round to the nearest count: with lines of 20, a bar of 39 gives (39 +
  // 10) / 20 = 2.
  return (bar.rcBar.bottom - bar.rcBar.top + line / 2) / line;
}

// The picture at 100 % in the client's top-left corner, and the class's white beside it.
int wrongPixels(const Pixels& shown, int width, int height) {
  int wrong = 0;
  // The loops run over the whole client area, not just the picture, so stale pixels beside a
  // narrow picture count as wrong too.
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      uint32_t expected = x < width && y < height ? PatternColour(x, y) : 0xFFFFFF;
      // The count is raised inside the condition: each mismatch counts, but only the first three
      // are printed.
      if (shown.at(x, y) != expected && ++wrong <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << shown.at(x, y);
    }
  }
  return wrong;
}

// The pictures go through one session, each installed over the one before, so every fit starts
// from a window left at another size, such as 1x600 after 104x1.
TEST(DisplayTest, TinyAndNarrowPicturesGetTheirWholeClientAreaUnderAWrappedMenuBar) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    const struct {
      int width, height;
    } kPictures[] = {{1, 1}, {16, 16}, {40, 12}, {100, 30}, {104, 1}, {1, 600}, {300, 20}};
    HWND window = viewer.mainWindow();
    for (const auto& picture : kPictures) {
      SCOPED_TRACE(testing::Message() << picture.width << "x" << picture.height);
      ASSERT_TRUE(install(viewer, MakeTestPicture(picture.width, picture.height, PatternColour)));
      SIZE size = clientSize(viewer);
      RECT outer{};
      GetWindowRect(window, &outer);
      // The width is the picture's unless the window would be narrower than the system allows.
      int frame = (outer.right - outer.left) - size.cx;
      // The system's minimum is for the whole window, so the frame is taken off to get a client
      // width. With a minimum of 136 and a frame of 16, a picture 100 wide would expect 120 and
      // one 300 wide its own 300.
      int narrowest = GetSystemMetrics(SM_CXMINTRACK) - frame;
      EXPECT_EQ(size.cx, picture.width < narrowest ? narrowest : picture.width);
      EXPECT_EQ(size.cy, picture.height) << "menu bar of " << menuLines(window) << " lines";
      EXPECT_EQ(wrongPixels(viewer.clientPixels(), picture.width, picture.height), 0);
      // A busy menu of another number of lines, and back: the client height stays.
      viewer.onViewerThread([] {
        SwitchMenu(L"LoadingMenu");
        SwitchMenu(L"MainMenu");
      });
      EXPECT_EQ(clientSize(viewer).cy, picture.height) << "after a busy menu";
      if (picture.width == 1 && picture.height == 1) {
        EXPECT_GE(menuLines(window), 2) << "the narrowest window wraps the menu bar";
        viewer.saveScreenshot(window, L"tiny_picture_1x1");
      }
      if (picture.width == 40) viewer.saveScreenshot(window, L"tiny_picture_40x12");
    }

    // Three lines of menu bar: the fit finds them as it finds two.
    ASSERT_TRUE(install(viewer, MakeTestPicture(1, 20, PatternColour)));
    viewer.onViewerThread([&] {
      HMENU menu = GetMenu(window);
      // The added items lengthen the bar at the narrowest window width, to push it past two lines.
      // No installation follows, so the fit is called by hand below.
      for (int i = 0; i < 6; ++i) AppendMenuW(menu, MF_STRING, 0xF00 + i, L"&Wider");
      DrawMenuBar(window);
      DibInfo dib{};
      GetDibInfo(g_viewer.picture, &dib);
      FitWindowToPicture(dib.width, dib.height);
    });
    EXPECT_GE(menuLines(window), 3);
    EXPECT_EQ(clientSize(viewer).cy, 20);
    viewer.onViewerThread([] { SwitchMenu(L"MainMenu"); });
  });
}

// Only limits are checked, because the exact size depends on the display the test runs on. The
// client height must stay above zero even when the window is held to the system's maximum.
TEST(DisplayTest, TheLargestPictureGetsTheLargestWindowTheSystemAllows) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    ASSERT_TRUE(install(viewer, MakeTestPicture(4000, 3000, PatternColour)));
    RECT outer{};
    GetWindowRect(viewer.mainWindow(), &outer);
    EXPECT_LE(outer.right - outer.left, GetSystemMetrics(SM_CXMAXTRACK));
    EXPECT_LE(outer.bottom - outer.top, GetSystemMetrics(SM_CYMAXTRACK));
    EXPECT_GT(clientSize(viewer).cy, 0);
  });
}

TEST(DisplayTest, PaintedClientMatchesThePicturePixelForPixel) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    const int width = 200, height = 120;
    ASSERT_TRUE(install(viewer, MakeTestPicture(width, height, PatternColour)));
    HBITMAP bitmap = nullptr;
    // Remembered so that the handle can be compared after the repaint below.
    viewer.onViewerThread([&] { bitmap = g_viewer.pictureBitmap; });
    Pixels shown = viewer.clientPixels();
    // These stop the test on a mismatch, as the loops go by the picture's size and would ask a
    // smaller capture for pixels it does not have.
    ASSERT_EQ(shown.width, width);
    ASSERT_EQ(shown.height, height);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (shown.at(x, y) != PatternColour(x, y) && ++wrong <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << shown.at(x, y);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    // A repaint copies the bitmap made at installation; it makes no new one.
    viewer.onViewerThread([&] {
      // InvalidateRect only marks the area; UpdateWindow has it painted before returning, so the
      // bitmap is compared after the repaint and not before it.
      InvalidateRect(viewer.mainWindow(), nullptr, TRUE);
      UpdateWindow(viewer.mainWindow());
      EXPECT_EQ(g_viewer.pictureBitmap, bitmap);
    });
    viewer.saveScreenshot(viewer.mainWindow(), L"main_window_picture");
  });
}

TEST(DisplayTest, BitmapThatCannotBeMadeKeepsTheOldPicture) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    void* first = MakeTestPicture(64, 48, PatternColour);
    ASSERT_TRUE(install(viewer, first));
    SIZE before = clientSize(viewer);
    // A block that holds no picture stands for one whose device bitmap cannot be made.
    void* broken = BlockAlloc(64);
    bool installed = true;
    // Started without waiting, because InstallPicture does not return while its message box is
    // open. Waiting here would keep the test from ever reaching the button press.
    auto done = viewer.startOnViewerThread(
        [&] { installed = InstallPicture(broken, PictureSource::kBmpFile, nullptr, 300, 300, true); });
    HWND box = viewer.waitForMessageBox(L"メモリが足りません。");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(viewer.windowText(box), L"Error !");
    viewer.pressButton(box, IDOK);
    // The viewer thread writes installed, so it is read only after done is set.
    ASSERT_TRUE(viewer.waitUntil([&] { return done->load(); }));
    EXPECT_FALSE(installed);
    viewer.onViewerThread([&] {
      // The failed installation must leave the whole earlier state: the same picture block, a
      // bitmap, and the source flag set by the first installation.
      EXPECT_EQ(g_viewer.picture, first);
      EXPECT_NE(g_viewer.pictureBitmap, nullptr);
      EXPECT_EQ(g_viewer.fromOtherSource, 1);
    });
    SIZE after = clientSize(viewer);
    EXPECT_EQ(after.cx, before.cx);
    EXPECT_EQ(after.cy, before.cy);
    // A refused block still belongs to the caller, so the test frees it.
    FreeGlobalBlock(broken);
  });
}

TEST(DisplayTest, FileAspectWithAZeroIsShownSquare) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    // Not deleted here: once installed, g_viewer.loadInfo holds this very pointer.
    auto* info = new LoadInfo{};
    info->aspectX = 0;
    info->aspectY = 3;
    info->width = 200;
    info->height = 48;
    ASSERT_TRUE(install(viewer, MakeTestPicture(200, 48, PatternColour), PictureSource::kZag5File, info));
    viewer.onViewerThread([&] {
      // One zero resets both sides: 0:3 becomes 1:1, not 1:3, and the client area keeps the
      // picture's 200x48.
      EXPECT_EQ(g_viewer.aspectX, 1);
      EXPECT_EQ(g_viewer.aspectY, 1);
      EXPECT_EQ(g_viewer.fromZag5File, 1);
      EXPECT_EQ(g_viewer.loadInfo, info);
      EXPECT_EQ(g_viewer.loadInfo->aspectX, 0) << "the file's own values stay for the header view";
    });
    SIZE size = clientSize(viewer);
    EXPECT_EQ(size.cx, 200);
    EXPECT_EQ(size.cy, 48);
  });
}

TEST(DisplayTest, InstallingAndReleasingFreesEveryBlockAndObject) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    // Taken after the session has started, so blocks the viewer already holds are part of the
    // baseline.
    long baseline = LiveBlockCount();
    auto* info = new LoadInfo{};
    info->aspectX = info->aspectY = 1;
    // Gives the load info a block of its own. If only the structure were freed, the count at the
    // end would stay above the baseline.
    info->comment = BlockAlloc(16);
    ASSERT_TRUE(install(viewer, MakeTestPicture(32, 32, PatternColour), PictureSource::kZag5File, info));
    HBITMAP firstBitmap = nullptr;
    viewer.onViewerThread([&] { firstBitmap = g_viewer.pictureBitmap; });
    // The second picture comes without load info, so installing it must free the first one's and
    // clear its flag, not just swap the picture.
    ASSERT_TRUE(install(viewer, MakeTestPicture(16, 16, PatternColour)));
    // GetObjectType gives 0 for a handle that no longer names an object.
    EXPECT_EQ(GetObjectType(firstBitmap), 0u) << "the replaced bitmap is deleted";
    viewer.onViewerThread([&] {
      EXPECT_EQ(g_viewer.fromZag5File, 0);
      EXPECT_EQ(g_viewer.loadInfo, nullptr);
      ReleasePicture();
      EXPECT_EQ(g_viewer.picture, nullptr);
      EXPECT_EQ(g_viewer.pictureBitmap, nullptr);
      EXPECT_EQ(g_viewer.fromOtherSource, 0);
    });
    EXPECT_EQ(LiveBlockCount(), baseline);
  });
}

// Wine's displays always stretch, so the other branch is drawn into a memory context here.
TEST(DisplayTest, WithoutStretchingTheTopLeftIsCopiedUnscaled) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    const int width = 64, height = 48;
    ASSERT_TRUE(install(viewer, MakeTestPicture(width, height, PatternColour)));
    // Half size makes the drawn area 32x24 within the 64x48 target. Both branches fill that same
    // area and differ only in what they put there.
    setView(viewer, 1, 1, 0, 50);
    for (bool canStretch : {false, true}) {
      Pixels drawn;
      viewer.onViewerThread([&] {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width;
        // A negative height stores the rows from the top down. With 32-bit pixels there is no row
        // padding, so pixel x, y is word y * width + x.
        bi.bmiHeader.biHeight = -height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP target = CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, target);
        // White all over first, so anything drawn outside the scaled area shows up in the
        // comparison.
        PatBlt(memory, 0, 0, width, height, WHITENESS);
        DrawPicture(memory, canStretch);
        // GDI may hold drawing calls back in a batch; they must be carried out before the bits are
        // read directly.
        GdiFlush();
        drawn.width = width;
        drawn.height = height;
        const auto* words = static_cast<const uint32_t*>(bits);
        // The top byte of a 32-bit pixel is not part of the colour, so it is masked off before
        // comparing. The copy is made here because the bits go away with the bitmap.
        for (int i = 0; i < width * height; ++i) drawn.values.push_back(words[i] & 0xFFFFFF);
        // The bitmap has to leave the context before it is deleted, as GDI does not delete one
        // that is still selected.
        SelectObject(memory, old);
        DeleteObject(target);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
      });
      int wrong = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          bool inside = x < width / 2 && y < height / 2;
          // In the stretched pass an inside pixel is compared with itself, so this loop tests only
          // the white around the picture; the check after it looks at the inside.
          uint32_t expected = !inside ? 0xFFFFFF : canStretch ? drawn.at(x, y) : PatternColour(x, y);
          if (drawn.at(x, y) != expected) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0) << (canStretch ? "stretched" : "copied");
      // The pixel checked is 31, 23. A cut copy would show the pattern's own colour for that
      // place, while a halved one takes it from around 62, 46.
      if (canStretch) {
        // Halved, not cut: the far corner of the picture shows near the middle.
        EXPECT_NE(drawn.at(width / 2 - 1, height / 2 - 1), PatternColour(width / 2 - 1, height / 2 - 1));
      }
    }
  });
}
}  // namespace
