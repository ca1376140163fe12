// The progress line the library's callbacks draw into the main window.
#include "app/display.h"
#include "app/progress.h"
#include "app/viewer_state.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

namespace {
// Counts the pixels that are exactly 0 in the top-left width x height area, clipped to the
// captured size. Grey edge pixels of smoothed text do not count, so callers compare with 0 or a
// modest minimum.
int darkPixels(const Pixels& pixels, int width, int height) {
  int dark = 0;
  for (int y = 0; y < height && y < pixels.height; ++y) {
    for (int x = 0; x < width && x < pixels.width; ++x) dark += pixels.at(x, y) == 0 ? 1 : 0;
  }
  return dark;
}

// Calls the callbacks directly on the viewer's thread, with no load or save running, and checks
// both the stored text and the captured pixels.
TEST(ProgressTest, CallbacksDrawEveryTenthAndTheLastRowAtTheTopLeft) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    viewer.onViewerThread([] {
      EXPECT_EQ(g_viewer.loadCallBack, &LoadCallBack);
      EXPECT_EQ(g_viewer.saveCallBack, &SaveCallBack);
      EXPECT_EQ(g_viewer.filterCallBack, &FilterCallBack);
    });
    EXPECT_EQ(darkPixels(viewer.clientPixels(), 300, 20), 0);

    viewer.onViewerThread([] { LoadCallBack(1, 3, 10, 400); });
    viewer.onViewerThread([] { EXPECT_STREQ(g_viewer.progressText, L" Loading  Block 1 / 3  Line 10 / 400  "); });
    Pixels drawn = viewer.clientPixels();
    EXPECT_GT(darkPixels(drawn, 300, 20), 50) << "black text at the top-left corner";
    // Taking the top 20 rows from the whole area leaves the dark pixels below the line, which must
    // be none.
    EXPECT_EQ(darkPixels(drawn, drawn.width, drawn.height) - darkPixels(drawn, drawn.width, 20), 0)
        << "one line only";

    struct {
      void (*callback)(uint16_t, uint16_t, uint16_t, uint16_t);
      uint16_t a, b, line, lines;
      const wchar_t* text;   // null: nothing is drawn and the text stays
    } calls[] = {
        {LoadCallBack, 1, 3, 25, 100, nullptr},
        {SaveCallBack, 2, 2, 7, 7, L" Saving  Pass 2 / 2  Line 7 / 7  "},
        {SaveCallBack, 1, 2, 3, 400, nullptr},
        {FilterCallBack, 5, 6, 30, 100, L" Filtering  Line 30 / 100  "},
        {LoadCallBack, 2, 3, 0, 100, L" Loading  Block 2 / 3  Line 0 / 100  "},
    };
    // Carries the expected text from call to call. Row 25 of 100 is neither a tenth nor the last,
    // so the text of row 10 of 400 must still stand; 7 of 7 is drawn as the last row and 0 of 100
    // as a multiple of ten.
    std::wstring last = L" Loading  Block 1 / 3  Line 10 / 400  ";
    for (const auto& c : calls) {
      viewer.onViewerThread([&] {
        c.callback(c.a, c.b, c.line, c.lines);
        if (c.text) last = c.text;
        EXPECT_EQ(std::wstring(g_viewer.progressText), last) << c.line << " of " << c.lines;
      });
    }

    // The line is drawn over the picture and goes with the next repaint.
    void* picture = MakeTestPicture(300, 60, [](int, int) { return 0x00FFFFFFu; });
    // The picture is all white, so dark pixels can come only from the text. UpdateWindow paints it
    // first; a paint still pending would otherwise cover the line.
    viewer.onViewerThread([&] {
      ASSERT_TRUE(InstallPicture(picture, PictureSource::kBmpFile, nullptr, 300, 60, true));
      UpdateWindow(viewer.mainWindow());
      LoadCallBack(1, 1, 60, 60);
    });
    EXPECT_GT(darkPixels(viewer.clientPixels(), 300, 20), 50);
    viewer.onViewerThread([&] { InvalidateRect(viewer.mainWindow(), nullptr, TRUE); });
    EXPECT_EQ(darkPixels(viewer.clientPixels(), 300, 20), 0);
  });
}
}  // namespace
