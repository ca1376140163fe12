// The display palette on a palette device: made at installation when the setting asks for
// one, realized by the palette messages. The test script runs this on an 8-bit screen; on a
// device without a palette it checks that none is made.
#include "app/display.h"
#include "app/viewer_state.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {
bool paletteDevice() {
  HDC screen = GetDC(nullptr);
  bool palette = (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
  ReleaseDC(nullptr, screen);
  return palette;
}

// Eight colours far apart, so that the palette holds each of them.
uint32_t fewColours(int x, int y) {
  static const uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                      0x00FFFF, 0xFF00FF, 0x804020, 0x208040};
  return kColours[(x / 8 + y / 8) % 8];
}

void* installWith(ViewerSession& viewer, int usePalette, bool paletteAllowed) {
  void* picture = MakeTestPicture(64, 64, fewColours);
  viewer.onViewerThread([&] {
    g_viewer.usePalette = usePalette;
    ASSERT_TRUE(InstallPicture(picture, PictureSource::kBmpFile, nullptr, 64, 64, paletteAllowed));
  });
  return picture;
}

TEST(PaletteTest, PaletteIsMadeOnlyWhereItHelpsAndAskedFor) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    bool device = paletteDevice();
    std::printf("display %s a palette device\n", device ? "is" : "is not");
    installWith(viewer, 1, true);
    viewer.onViewerThread([&] { EXPECT_EQ(g_viewer.displayPalette != nullptr, device); });
    installWith(viewer, 0, true);
    viewer.onViewerThread([] { EXPECT_EQ(g_viewer.displayPalette, nullptr); });
    installWith(viewer, 5, false);
    viewer.onViewerThread([] { EXPECT_EQ(g_viewer.displayPalette, nullptr) << "none for the clipboard"; });
  });
}

TEST(PaletteTest, PaletteMessagesRealizeTheDisplayPalette) {
  if (!paletteDevice()) {
    // The 8-bit run must have one; on the ordinary 24-bit display there is nothing to realize.
    if (std::getenv("ZAG5_EXPECT_PALETTE_DEVICE")) FAIL() << "the 8-bit screen is no palette device";
    GTEST_SKIP() << "Wine reports no palette device on this display";
  }
  RunViewerTest({}, [](ViewerSession& viewer) {
    installWith(viewer, 1, true);
    viewer.onViewerThread([&] {
      ASSERT_NE(g_viewer.displayPalette, nullptr);
      // Another program takes the system palette; our colours must come back with the messages.
      HDC screen = GetDC(nullptr);
      std::vector<PALETTEENTRY> grey(256);
      for (int i = 0; i < 256; ++i) grey[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
      struct {
        WORD version, count;
        PALETTEENTRY entries[256];
      } greyPalette{0x300, 256, {}};
      std::copy(grey.begin(), grey.end(), greyPalette.entries);
      HPALETTE other = CreatePalette(reinterpret_cast<LOGPALETTE*>(&greyPalette));
      HPALETTE old = SelectPalette(screen, other, FALSE);
      RealizePalette(screen);

      SendMessageW(viewer.mainWindow(), WM_QUERYNEWPALETTE, 0, 0);
      SendMessageW(viewer.mainWindow(), WM_PALETTECHANGED, reinterpret_cast<WPARAM>(GetDesktopWindow()), 0);
      std::vector<PALETTEENTRY> system(256);
      GetSystemPaletteEntries(screen, 0, 256, system.data());
      UINT count = GetPaletteEntries(g_viewer.displayPalette, 0, 0, nullptr);
      std::vector<PALETTEENTRY> ours(count);
      GetPaletteEntries(g_viewer.displayPalette, 0, count, ours.data());
      int missing = 0;
      for (const auto& colour : ours) {
        bool found = false;
        for (const auto& entry : system) {
          found |= entry.peRed == colour.peRed && entry.peGreen == colour.peGreen && entry.peBlue == colour.peBlue;
        }
        missing += found ? 0 : 1;
      }
      EXPECT_EQ(missing, 0) << "of " << count << " palette colours";
      SelectPalette(screen, old, FALSE);
      DeleteObject(other);
      ReleaseDC(nullptr, screen);
    });
    viewer.saveScreenshot(viewer.mainWindow(), L"main_window_8bit_palette");
  });
}
}  // namespace
