// The hand-off to HV, with the HV stand-in (tests/hv) as a program of its own. HV is found by
// its title on the shared display and its dialog must become active, hence a focus test.
#include "app/command_ids.h"
#include "app/display.h"
#include "app/viewer_state.h"
#include "image/bmp_reader.h"
#include "image/dib.h"
#include "tests/app/desktop_test_support.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <sstream>
#include <string>
#include <vector>

using namespace desktoptest;

namespace {

std::wstring HvProgram() {
  std::wstring path = ZAG5_HV_PROGRAM;
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// The stand-in's report of one run: what it showed and what it was told.
struct HvReport {
  std::wstring path;

  std::vector<std::string> lines() const {
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  bool has(const std::string& line) const {
    for (const std::string& l : lines())
      if (l == line) return true;
    return false;
  }
  std::string withPrefix(const std::string& prefix) const {
    for (const std::string& l : lines())
      if (l.rfind(prefix, 0) == 0) return l;
    return {};
  }
  bool hasPrefix(const std::string& prefix) const {
    for (const std::string& l : lines())
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

// Points the viewer at the stand-in and tells the stand-in where to report (through the
// environment HV inherits, which keeps the "hvpath" command line short).
HvReport UseHv(ViewerSession& viewer, const std::wstring& commandLine, int dialogDelayMs = 0,
             bool noticeInstead = false) {
  HvReport report{viewer.path(L"hv-report.txt")};
  DeleteFileW(report.path.c_str());
  SetEnvironmentVariableW(L"ZAG5_HV_REPORT", report.path.c_str());
  SetEnvironmentVariableW(L"ZAG5_HV_NOTICE", noticeInstead ? L"1" : nullptr);
  SetEnvironmentVariableW(L"ZAG5_HV_DIALOG_DELAY", dialogDelayMs ? std::to_wstring(dialogDelayMs).c_str() : nullptr);
  viewer.onViewerThread([&] { wcsncpy(g_viewer.hvPath, commandLine.c_str(), std::size(g_viewer.hvPath) - 1); });
  return report;
}

std::wstring QuotedHv() { return L"\"" + HvProgram() + L"\""; }

// Ends every stand-in still on the display, so the next run finds its own.
void EndAllHv() {
  for (int i = 0; i < 20; ++i) {
    HWND hv = FindWindowW(L"HvStandIn", nullptr);
    if (!hv) return;
    DWORD processId = 0;
    GetWindowThreadProcessId(hv, &processId);
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    if (!process) return;
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
}

LoadInfo* Zag5Info(const char* subtitle, uint16_t aspectX, uint16_t aspectY, void* picture) {
  LoadInfo* info = new LoadInfo{};
  std::strncpy(info->subtitle, subtitle, sizeof info->subtitle - 1);
  info->aspectX = aspectX;
  info->aspectY = aspectY;
  SIZE size = PictureSize(picture);
  info->width = uint16_t(size.cx);
  info->height = uint16_t(size.cy);
  return info;
}

bool ShowZag5Picture(ViewerSession& viewer, void* picture, LoadInfo* info) {
  bool installed = false;
  viewer.onViewerThread([&] {
    installed = InstallPicture(picture, PictureSource::kZag5File, info, info->width, info->height, false);
  });
  return installed;
}

class HvTest : public ::testing::Test {
 protected:
  void SetUp() override { EndAllHv(); }
  void TearDown() override { EndAllHv(); }
};

// The aspect goes into HV's control 16 as a percentage, HV shows the copied picture, and its
// title becomes the subtitle up to the first blank with ".Z5" (a BMP picture leaves it).
TEST_F(HvTest, HandOffFillsInTheStretchAndNamesThePicture) {
  struct Case {
    const char* what;
    const char* subtitle;   // null: a picture from a BMP file
    uint16_t aspectX, aspectY;
    const char* stretch;
    const wchar_t* title;
  } cases[] = {
      {"4:3 with trailing blanks", "SAMPLE  ", 4, 3, "stretch 133", L"SAMPLE.Z5"},
      {"1:1 cut at the first blank", "AB CD", 1, 1, "stretch 100", L"AB.Z5"},
      {"a BMP picture", nullptr, 1, 1, "stretch 100", L"HV"},
  };
  RunViewerTest({}, [&](ViewerSession& viewer) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EndAllHv();
      HvReport report = UseHv(viewer, QuotedHv());
      void* picture = MakeTestPicture(120, 90, PatternColour);
      std::vector<uint32_t> colours = PictureColours(picture);
      if (c.subtitle)
        ASSERT_TRUE(ShowZag5Picture(viewer, picture, Zag5Info(c.subtitle, c.aspectX, c.aspectY, picture)));
      else
        ASSERT_TRUE(ShowPicture(viewer, picture));

      viewer.postCommand(CMD_COPY_TO_HV);
      ASSERT_TRUE(viewer.waitUntil([&] { return report.hasPrefix("stretch"); }, 15000));
      EXPECT_TRUE(MainMenuIsBack(viewer));
      EXPECT_TRUE(viewer.noDialogFor(100));
      HWND hv = FindWindowW(L"HvStandIn", nullptr);
      ASSERT_NE(hv, nullptr);
      EXPECT_TRUE(viewer.waitUntil([&] { return ViewerSession::windowText(hv) == c.title; }));
      EXPECT_TRUE(report.has("shown 120 90"));
      EXPECT_TRUE(report.has(c.stretch));
      EXPECT_EQ(report.hasPrefix("title"), c.subtitle != nullptr);

      // What HV showed is the viewer's picture.
      std::wstring shownPath = report.path + L".bmp";
      std::string shownUtf8;
      for (wchar_t ch : shownPath) shownUtf8 += ch < 0x80 ? char(ch) : '?';
      MemoryHandle shown = LoadBmpHandle(shownUtf8.c_str());
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(PictureColours(shown), colours);
      FreeGlobalBlock(shown);

      if (c.aspectX == 4) {
        viewer.waitUntil([] { return false; }, 300);   // HV repaints after its dialog closed
        viewer.saveScreenshot(hv, L"desktop_hv_after_handoff");
      }
    }
  });
}

// A window without control 16 gets neither the text nor the OK, and the title stays.
TEST_F(HvTest, WindowWithoutControl16IsLeftAlone) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    HvReport report = UseHv(viewer, QuotedHv(), 0, true);
    void* picture = MakeTestPicture(30, 20, PatternColour);
    ASSERT_TRUE(ShowZag5Picture(viewer, picture, Zag5Info("SAMPLE", 4, 3, picture)));
    viewer.postCommand(CMD_COPY_TO_HV);
    ASSERT_TRUE(viewer.waitUntil([&] { return report.has("notice"); }, 15000));
    ASSERT_TRUE(viewer.waitUntil([&] { return viewer.menuBarTexts().size() == 4; }, 15000));
    EXPECT_TRUE(viewer.noDialogFor(300));
    EXPECT_FALSE(report.has("notice closed"));
    EXPECT_FALSE(report.hasPrefix("title"));
    EXPECT_NE(FindWindowW(nullptr, L"HV Notice"), nullptr);
    EXPECT_NE(FindWindowW(L"HvStandIn", L"HV"), nullptr);
  });
}

// The settings file gives a program path with a blank unquoted (its reader drops the quotes);
// that program starts, not one named by the path cut at the blank.
TEST_F(HvTest, ProgramPathWithABlankStartsThatProgram) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring folder = viewer.path(L"H V");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(HvProgram().c_str(), (folder + L"\\hv.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(HvProgram().c_str(), viewer.path(L"H.exe").c_str(), FALSE));
    HvReport report = UseHv(viewer, folder + L"\\hv.exe");
    ASSERT_TRUE(ShowPicture(viewer, MakeTestPicture(20, 10, PatternColour)));
    viewer.postCommand(CMD_COPY_TO_HV);
    ASSERT_TRUE(viewer.waitUntil([&] { return report.hasPrefix("stretch"); }, 15000));
    std::string started = report.withPrefix("started ");
    EXPECT_NE(started.find("\\H V\\hv.exe"), std::string::npos) << started;
    EXPECT_TRUE(MainMenuIsBack(viewer));
  });
}

TEST_F(HvTest, MissingHvEndsQuietlyAfterTheCopy) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    UseHv(viewer, L"Z:\\no\\such\\folder\\hv.exe");
    ASSERT_TRUE(ShowPicture(viewer, MakeTestPicture(20, 10, PatternColour)));
    ASSERT_TRUE(EmptyTheClipboard(viewer));
    viewer.postCommand(CMD_COPY_TO_HV);
    ASSERT_TRUE(viewer.waitUntil([] { return IsClipboardFormatAvailable(CF_DIB) != FALSE; }));
    EXPECT_TRUE(MainMenuIsBack(viewer));
    EXPECT_TRUE(viewer.noDialogFor(500));
    EXPECT_EQ(FindWindowW(nullptr, L"HV"), nullptr);
  });
}

// When the copy fails, HV is not started and not driven with what the clipboard held before.
TEST_F(HvTest, FailedCopyStopsTheHandOff) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    HvReport report = UseHv(viewer, QuotedHv());
    ASSERT_TRUE(ShowPicture(viewer, MakeTestPicture(20, 10, PatternColour)));
    ASSERT_TRUE(OpenClipboard(nullptr));   // held by another program
    viewer.postCommand(CMD_COPY_TO_HV);
    EXPECT_TRUE(viewer.answerMessageBox(L"クリップボードが\nオープンできません。", IDOK));
    CloseClipboard();
    EXPECT_TRUE(MainMenuIsBack(viewer));
    EXPECT_TRUE(viewer.noDialogFor(1000));
    EXPECT_TRUE(report.lines().empty());
    EXPECT_EQ(FindWindowW(nullptr, L"HV"), nullptr);
  });
}

// Closing the viewer while it waits for HV's dialog ends the program: the quit is passed on
// to the viewer's own loop. The viewer keeps answering while it waits.
TEST_F(HvTest, QuitDuringTheWaitEndsTheProgram) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    HvReport report = UseHv(viewer, QuotedHv(), 4000);
    ASSERT_TRUE(ShowPicture(viewer, MakeTestPicture(20, 10, PatternColour)));
    viewer.postCommand(CMD_COPY_TO_HV);
    ASSERT_TRUE(viewer.waitUntil([&] { return report.has("shown 20 10"); }, 10000));
    ASSERT_TRUE(viewer.waitUntil([&] { return viewer.menuBarTexts().size() == 1; }));
    viewer.postMessage(WM_CLOSE);
    ASSERT_TRUE(viewer.answerMessageBox(L"終了してもよろしいですか？", IDYES));
    EXPECT_TRUE(viewer.waitForViewerEnd(3000));
    EXPECT_FALSE(report.hasPrefix("stretch"));
  });
}

// A file dropped while the hand-off waits for HV's dialog is released and not loaded: it would
// change the picture HV is being told about.
TEST_F(HvTest, DropDuringTheWaitIsReleasedAndIgnored) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::wstring dropped = viewer.path(L"dropped.Z5");
    ASSERT_TRUE(CopyFileW(SourceFile(L"samples/shapes_sf24.Z5").c_str(), dropped.c_str(), FALSE));
    HvReport report = UseHv(viewer, QuotedHv(), 1500);
    ASSERT_TRUE(ShowPicture(viewer, MakeTestPicture(20, 10, PatternColour)));
    viewer.postCommand(CMD_COPY_TO_HV);
    ASSERT_TRUE(viewer.waitUntil([&] { return report.has("shown 20 10"); }, 10000));
    ASSERT_TRUE(viewer.waitUntil([&] { return viewer.menuBarTexts().size() == 1; }));
    HDROP drop = MakeDrop({dropped});
    viewer.postMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop));
    EXPECT_TRUE(viewer.waitUntil([&] { return Released(drop); }));
    ASSERT_TRUE(viewer.waitUntil([&] { return report.hasPrefix("stretch"); }, 15000));
    EXPECT_TRUE(MainMenuIsBack(viewer));
    viewer.onViewerThread([] {
      EXPECT_EQ(g_viewer.fromZag5File, 0);
      EXPECT_EQ(g_viewer.handingToHv, 0);
    });
    EXPECT_TRUE(viewer.noDialogFor(200));
  });
}

}  // namespace
