// Every damaged file through the viewer, in one run: the fuzz corpora of the load, BMP and
// packed-picture readers, the regression inputs, the image fixtures, and ZAG5 files cut short
// and with damaged bytes, each through the code of Open (LoadZag5File), Open BMP (LoadBmpFile)
// or Paste (a clipboard block of the bytes). Each ends with the message its result has (or
// none), the earlier picture kept and drawable or the new one shown, and "MainMenu" back; the
// whole run makes no GDI object and no window that outlives it. It pastes, so it runs alone.
//
// By default every 8th input of each kind runs (a fixed sample); ZAG5_DAMAGED_ALL=1 runs all
// of them, as fuzz.sh --viewer does.
#include "app/desktop.h"
#include "app/display.h"
#include "app/file_commands.h"
#include "image/bmp_reader.h"
#include "tests/app/desktop_test_support.h"
#include "tests/app/files_fixtures.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace desktoptest;

namespace {
// The boxes the viewer showed during one input, answered as they came.
struct Box {
  std::wstring text, caption;
};
std::vector<Box> s_boxes;

LRESULT CALLBACK answerBoxes(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wParam);
    if (ViewerSession::className(window) == L"#32770" && GetDlgItem(window, 0xFFFF)) {
      s_boxes.push_back({ViewerSession::messageBoxText(window), ViewerSession::windowText(window)});
      PostMessageW(window, WM_COMMAND, IDOK, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// GDI objects alive in the process: Wine's handle table answers for an index alone.
int gdiObjects() {
  int count = 0;
  for (UINT_PTR index = 1; index <= 0xFFFF; ++index)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++count;
  return count;
}

BOOL CALLBACK countWindow(HWND window, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  EnumChildWindows(window, countWindow, count);
  return TRUE;
}

int threadWindows() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), countWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

std::vector<std::wstring> filesIn(const std::wstring& folder) {
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(folder + L"\\" + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(files.begin(), files.end());
  return files;
}

bool everything() {
  const char* all = std::getenv("ZAG5_DAMAGED_ALL");
  return all && *all && *all != '0';
}

template <typename T>
std::vector<T> sample(const std::vector<T>& all) {
  if (everything()) return all;
  std::vector<T> some;
  for (size_t i = 0; i < all.size(); i += 8) some.push_back(all[i]);
  return some;
}

enum class Path { kZag5, kBmp, kPaste };

struct Input {
  Path path;
  std::wstring file;   // what is opened, or whose bytes are pasted
};

// What the viewer must say about an input, from the library and readers run directly.
struct Expected {
  bool accepted = false;
  std::wstring box;   // the text of the box a refusal shows; empty for none
};

Expected expectedFor(const Input& input) {
  Expected e;
  std::string name = Utf8Of(input.file);
  switch (input.path) {
    case Path::kZag5: {
      LoadInfo info{};
      int code = LoadPicture(name.c_str(), &info, kFlagSynchronous, nullptr);
      FreeGlobalBlock(info.picture);
      FreeGlobalBlock(info.comment);
      e.accepted = code == kResultOk;
      if (!e.accepted) e.box = ResultText(LoadMessage(code), code);
      break;
    }
    case Path::kBmp: {
      MemoryHandle picture = LoadBmpHandle(name.c_str());
      e.accepted = picture != nullptr;
      FreeGlobalBlock(picture);
      break;
    }
    case Path::kPaste: {
      std::vector<uint8_t> bytes = ReadWholeFile(input.file);
      PackedDibResult result = PackedDibResult::kMalformed;
      MemoryHandle picture = bytes.empty() ? nullptr : ReadPackedDib(bytes.data(), bytes.size(), &result);
      e.accepted = picture != nullptr;
      FreeGlobalBlock(picture);
      if (!e.accepted)
        e.box = bytes.empty() || result != PackedDibResult::kNoMemory ? L"DIBデータがないよ～ん。" : L"メモリが足りないよ～ん。";
      break;
    }
  }
  return e;
}

// The colour drawn at the client's top-left corner, painted into a bitmap of our own.
uint32_t paintedCorner() {
  HDC screen = GetDC(g_viewer.mainWindow);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP target = CreateCompatibleBitmap(screen, 4, 4);
  HGDIOBJ old = SelectObject(dc, target);
  PaintPicture(dc);
  COLORREF c = GetPixel(dc, 0, 0);
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  ReleaseDC(g_viewer.mainWindow, screen);
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

uint32_t pictureCorner() {
  PixelWord corner = 0;
  GetDibRow(g_viewer.picture, 0, 0, &corner, 1);
  return corner;
}

// Runs one input on the viewer's thread and checks what came of it.
void runInput(ViewerSession& viewer, const Input& input) {
  Expected expected = expectedFor(input);
  std::vector<uint8_t> bytes = input.path == Path::kPaste ? ReadWholeFile(input.file) : std::vector<uint8_t>();
  if (input.path == Path::kPaste) {
    ASSERT_TRUE(bytes.empty() ? EmptyTheClipboard(viewer) : PutOnClipboard(viewer, CF_DIB, bytes.data(), bytes.size()));
  }
  viewer.onViewerThread([&] {
    SCOPED_TRACE(Utf8Of(input.file));
    s_boxes.clear();
    MemoryHandle before = g_viewer.picture;
    switch (input.path) {
      case Path::kZag5: LoadZag5File(input.file); break;
      case Path::kBmp: LoadBmpFile(input.file); break;
      case Path::kPaste: PastePicture(); break;
    }
    bool changed = g_viewer.picture != before;
    // A picture the library accepts may still be too large for a bitmap: that is said so.
    bool noBitmap = s_boxes.size() == 1 && s_boxes[0].text == L"メモリが足りません。";
    if (expected.accepted && !noBitmap) {
      EXPECT_TRUE(changed) << "the new picture is shown";
      EXPECT_TRUE(s_boxes.empty()) << Utf8Of(s_boxes.empty() ? L"" : s_boxes[0].text);
    } else {
      EXPECT_FALSE(changed) << "the earlier picture stays";
      if (!noBitmap) {
        ASSERT_EQ(s_boxes.size(), expected.box.empty() ? 0u : 1u);
        if (!expected.box.empty()) {
          EXPECT_EQ(s_boxes[0].text, expected.box);
          EXPECT_EQ(s_boxes[0].caption, input.path == Path::kPaste ? L"Error !" : L"Message");
        }
      }
    }
    EXPECT_EQ(g_viewer.loading, 0);
    EXPECT_EQ(static_cast<int>(GetMenuItemID(GetMenu(g_viewer.mainWindow), 0)), -1) << "MainMenu is back";
    EXPECT_EQ(GetMenuItemCount(GetMenu(g_viewer.mainWindow)), 4);
    ASSERT_NE(g_viewer.picture, nullptr);
    ASSERT_NE(g_viewer.pictureBitmap, nullptr);
    DibInfo dib{};
    GetDibInfo(g_viewer.picture, &dib);
    // Where it is shown at 100 %, the corner drawn is the picture's own.
    if (dib.bitCount == 24 && ScaleWidth(dib.width) == dib.width && ScaleHeight(dib.height) == dib.height) {
      EXPECT_EQ(paintedCorner(), pictureCorner()) << "the picture shown is drawable";
    }
  });
}

// ZAG5 files of both codings damaged as the codec tests damage them: cut at every length, and
// with each byte of the header and the first block entries changed.
std::vector<std::wstring> damagedZag5Files(ViewerSession& viewer) {
  std::vector<std::wstring> files;
  for (const char* type : {"Z5SF", "Z5SS"}) {
    std::wstring good = viewer.path(Utf8ToWide((std::string("good_") + type + ".Z5").c_str()));
    SaveTestFile(good, 13, 7, type);
    Bytes bytes = ReadWholeFile(good);
    for (size_t length = 0; length < bytes.size(); ++length) {
      std::wstring cut = viewer.path(Utf8ToWide((std::string("cut_") + type + "_" + std::to_string(length) + ".Z5").c_str()));
      WriteBytes(cut, Bytes(bytes.begin(), bytes.begin() + length));
      files.push_back(cut);
    }
    for (size_t at = 0; at < std::min<size_t>(bytes.size(), 160); ++at) {
      Bytes changed = bytes;
      changed[at] ^= 0xA5;
      std::wstring name = viewer.path(Utf8ToWide((std::string("byte_") + type + "_" + std::to_string(at) + ".Z5").c_str()));
      WriteBytes(name, changed);
      files.push_back(name);
    }
  }
  return files;
}

TEST(DamagedFilesTest, EveryDamagedFileEndsWithItsMessageAndLeavesNothingBehind) {
  RunViewerTest({}, [](ViewerSession& viewer) {
    std::vector<Input> inputs;
    auto add = [&](Path path, const std::vector<std::wstring>& files) {
      for (const std::wstring& file : sample(files)) inputs.push_back({path, file});
    };
    add(Path::kZag5, filesIn(SourceFile(L"fuzz/corpus/load")));
    add(Path::kZag5, damagedZag5Files(viewer));
    add(Path::kBmp, filesIn(SourceFile(L"fuzz/corpus/bmp")));
    add(Path::kBmp, filesIn(SourceFile(L"tests/image/fixtures")));
    add(Path::kPaste, filesIn(SourceFile(L"fuzz/corpus/dib")));
    add(Path::kPaste, filesIn(SourceFile(L"fuzz/regressions/dib")));
    ASSERT_GT(inputs.size(), 100u);

    viewer.onViewerThread([] {
      HHOOK hook = SetWindowsHookExW(WH_CBT, answerBoxes, nullptr, GetCurrentThreadId());
      ASSERT_NE(hook, nullptr);
      SetPropW(g_viewer.mainWindow, L"DamagedFilesHook", hook);
    });
    // A first picture, then one refusal and one acceptance of each kind before counting, so
    // that what the system makes once and keeps (fonts of the boxes) is there already.
    std::wstring first = viewer.path(L"first.Z5");
    SaveTestFile(first, 20, 10);
    runInput(viewer, {Path::kZag5, first});
    std::wstring empty = viewer.path(L"empty.bin");
    WriteBytes(empty, {});
    for (Path path : {Path::kZag5, Path::kBmp, Path::kPaste}) runInput(viewer, {path, empty});
    runInput(viewer, {Path::kBmp, SourceFile(L"tests/image/fixtures/bits24.bmp")});
    int objectsBefore = 0, windowsBefore = 0;
    viewer.onViewerThread([&] {
      objectsBefore = gdiObjects();
      windowsBefore = threadWindows();
    });
    ASSERT_GT(objectsBefore, 0) << "the probe sees GDI objects";

    auto start = std::chrono::steady_clock::now();
    size_t accepted = 0;
    for (const Input& input : inputs) {
      SCOPED_TRACE(Utf8Of(input.file));
      if (expectedFor(input).accepted) ++accepted;
      runInput(viewer, input);
      if (testing::Test::HasFatalFailure()) return;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("damaged files: %zu inputs (%zu accepted) in %.1f s%s\n", inputs.size(), accepted, seconds,
                everything() ? "" : ", every 8th of each kind");

    // The same kind of picture as before the run, so that the same objects are alive.
    runInput(viewer, {Path::kBmp, SourceFile(L"tests/image/fixtures/bits24.bmp")});
    viewer.onViewerThread([&] {
      EXPECT_EQ(gdiObjects(), objectsBefore) << "GDI objects";
      EXPECT_EQ(threadWindows(), windowsBefore) << "windows";
      UnhookWindowsHookEx(static_cast<HHOOK>(RemovePropW(g_viewer.mainWindow, L"DamagedFilesHook")));
    });
  });
}
}  // namespace
