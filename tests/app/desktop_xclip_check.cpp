// The clipboard between the viewer and an X11 program (xclip), through Wine's clipboard bridge.
// desktop_xclip_test.sh runs this program and works xclip for it: the program writes a request
// ("read", "offer-bmp" or "offer-png") into the file "request" of the folder ZAG5_XCLIP_DIR
// names, and the script answers with the file "done" when xclip has done it.
#include "app/command_ids.h"
#include "app/viewer_state.h"
#include "image/bmp_reader.h"
#include "image/dib.h"
#include "tests/app/desktop_test_support.h"
#include "tests/app/viewer_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace desktoptest;

namespace {

std::wstring ExchangeFolder() {
  wchar_t folder[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"ZAG5_XCLIP_DIR", folder, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(folder) : std::wstring();
}

std::wstring Exchange(const wchar_t* name) { return ExchangeFolder() + L"\\" + name; }

std::string Narrow(const std::wstring& path) {
  std::string out;
  for (wchar_t c : path) out += c < 0x80 ? char(c) : '?';
  return out;
}

// Asks the script to work xclip and waits for its answer.
bool AskXclip(ViewerSession& viewer, const char* request) {
  DeleteFileW(Exchange(L"done").c_str());
  std::wstring pending = Exchange(L"request.new");
  FILE* file = _wfopen(pending.c_str(), L"wb");
  if (!file) return false;
  std::fputs(request, file);
  std::fclose(file);
  // Renamed into place, so the script never reads half a request.
  if (!MoveFileExW(pending.c_str(), Exchange(L"request").c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
  return viewer.waitUntil([] { return GetFileAttributesW(Exchange(L"done").c_str()) != INVALID_FILE_ATTRIBUTES; },
                          15000);
}

bool WriteBmpFile(const std::wstring& path, void* picture) {
  DibInfo info{};
  GetDibInfo(picture, &info);
  size_t size = BlockSize(picture);
  uint8_t header[14] = {'B', 'M'};
  uint32_t fileSize = uint32_t(14 + size), offset = 14 + info.bitsOffset;
  for (int i = 0; i < 4; ++i) header[2 + i] = uint8_t(fileSize >> 8 * i), header[10 + i] = uint8_t(offset >> 8 * i);
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file) return false;
  std::fwrite(header, 1, sizeof header, file);
  std::fwrite(BlockLock(picture), 1, size, file);
  BlockUnlock(picture);
  return std::fclose(file) == 0;
}

// The format is on the clipboard and the clipboard has settled: nobody holds it open and it
// has not changed for a while. Wine's bridge takes an X11 program's offer in on a thread of its
// own, which opens the clipboard, possibly more than once, while it adds one format after
// another; a paste or a read by X11 in the middle would find the clipboard in use.
bool WaitForClipboardWith(ViewerSession& viewer, UINT format) {
  const auto settle = std::chrono::milliseconds(1000);
  DWORD seen = GetClipboardSequenceNumber();
  auto since = std::chrono::steady_clock::now();
  return viewer.waitUntil([&] {
    DWORD sequence = GetClipboardSequenceNumber();
    auto now = std::chrono::steady_clock::now();
    if (sequence != seen || !IsClipboardFormatAvailable(format) || GetOpenClipboardWindow() != nullptr) {
      seen = sequence;
      since = now;
      return false;
    }
    return now - since >= settle;
  }, 15000);
}

uint32_t OtherColour(int x, int y) { return PatternColour(y * 3 + 1, x + 7); }

class XclipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ExchangeFolder().empty()) GTEST_SKIP() << "run through desktop_xclip_test.sh";
  }
};

TEST_F(XclipTest, CopiedPictureIsReadByAnX11Program) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    void* picture = MakeTestPicture(24, 16, PatternColour);
    std::vector<uint32_t> colours = PictureColours(picture);
    ASSERT_TRUE(ShowPicture(viewer, picture));
    ASSERT_TRUE(EmptyTheClipboard(viewer));
    viewer.postCommand(CMD_COPY);
    ASSERT_TRUE(WaitForClipboardWith(viewer, CF_DIB));

    ASSERT_TRUE(AskXclip(viewer, "read"));
    std::vector<uint8_t> targets = ReadWholeFile(Exchange(L"targets.txt"));
    EXPECT_NE(std::string(targets.begin(), targets.end()).find("image/bmp"), std::string::npos);
    MemoryHandle got = LoadBmpHandle(Narrow(Exchange(L"got.bmp")).c_str());
    ASSERT_NE(got, nullptr) << "xclip gave no BMP picture";
    EXPECT_EQ(PictureColours(got), colours);
    FreeGlobalBlock(got);
  });
}

TEST_F(XclipTest, BmpFromAnX11ProgramPastes) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    void* offered = MakeTestPicture(20, 12, OtherColour);
    std::vector<uint32_t> colours = PictureColours(offered);
    ASSERT_TRUE(WriteBmpFile(Exchange(L"offer.bmp"), offered));
    FreeGlobalBlock(offered);
    // Emptied first, so that only the bridge can put a DIB there.
    ASSERT_TRUE(EmptyTheClipboard(viewer));
    ASSERT_TRUE(AskXclip(viewer, "offer-bmp"));
    ASSERT_TRUE(WaitForClipboardWith(viewer, CF_DIB));

    viewer.postCommand(CMD_PASTE);
    ASSERT_TRUE(WaitForPastedPicture(viewer));
    EXPECT_TRUE(viewer.noDialogFor(100));
    viewer.onViewerThread([&] { EXPECT_EQ(PictureColours(g_viewer.picture), colours); });
  });
}

// Wine's bridge offers an X11 program's PNG (the form most of them give) only as the
// registered format "PNG", never as CF_DIB; the viewer pastes it as the same plain picture.
TEST_F(XclipTest, PngOnlyFromAnX11ProgramPastes) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    void* offered = MakeTestPicture(20, 12, OtherColour);
    std::vector<uint32_t> colours = PictureColours(offered);
    ASSERT_TRUE(WriteBmpFile(Exchange(L"offer.bmp"), offered));
    FreeGlobalBlock(offered);
    ASSERT_TRUE(EmptyTheClipboard(viewer));
    ASSERT_TRUE(AskXclip(viewer, "offer-png"));
    UINT png = RegisterClipboardFormatW(L"PNG");
    ASSERT_TRUE(WaitForClipboardWith(viewer, png));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    viewer.postCommand(CMD_PASTE);
    bool pasted = WaitForPastedPicture(viewer);
    if (HWND box = viewer.waitForAnyMessageBox(100)) {
      ADD_FAILURE() << "a box: " << Narrow(viewer.messageBoxText(box));
      viewer.pressButton(box, IDOK);
    }
    ASSERT_TRUE(pasted);
    viewer.onViewerThread([&] {
      DibInfo info{};
      GetDibInfo(g_viewer.picture, &info);
      EXPECT_EQ(info.bitCount, 24);
      EXPECT_EQ(PictureColours(g_viewer.picture), colours);
      EXPECT_EQ(g_viewer.aspectX, 1);
      EXPECT_EQ(g_viewer.displayPalette, nullptr);
    });
    EXPECT_TRUE(MainMenuIsBack(viewer));
  });
}

}  // namespace
