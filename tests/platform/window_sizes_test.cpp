// window_sizes_test.cpp: windows at the edges of their sizes, as dialog
// templates from modules can ask for (all found by the dialog fuzzer): no
// client pixels (resizing must neither copy from nor into a surface that has
// none), narrower than their frames (the screen must draw such frames inside
// the window), and more pixels together than the platform keeps.
#include <algorithm>

#include "internal.h"
#include "platform_test_util.h"

namespace vk::platform::testing {
namespace {

using WindowSizesTest = PlatformTest;

TEST_F(WindowSizesTest, SizesWithoutColumnsOrRowsKeepNothing) {
  HWND wnd = Top(0, 0, 4, 3);
  ASSERT_NE(wnd, 0);
  HDC dc = GetDC(wnd);
  SetPixel(dc, 0, 0, RGB(1, 2, 3));
  ReleaseDC(wnd, dc);
  // Each step from the size before it; the background is white.
  struct Step {
    int16_t w, h;
    uint32_t topLeft;  // what the top-left pixel holds afterwards (if any)
  };
  const Step steps[] = {
      {0, 3, 0},         // no columns, rows left
      {0, 6, 0},         // still none, more rows: nothing to copy either way
      {5, 6, 0xFFFFFF},  // columns again: the old pixel is gone
      {5, 0, 0},         // no rows
      {2, 2, 0xFFFFFF},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
    ASSERT_TRUE(MoveWindow(wnd, 0, 0, s.w, s.h, TRUE));
    Image img = CaptureWindow(wnd);
    EXPECT_EQ(img.width, s.w);
    EXPECT_EQ(img.height, s.h);
    if (s.w > 0 && s.h > 0) {
      EXPECT_EQ(img.At(0, 0), s.topLeft);
    }
  }
}

// Every pixel still inside after a resize is the one that was there, in its
// place, whether the window shrank one way, both ways or grew; what it grew
// by is background (white).
TEST_F(WindowSizesTest, ResizingKeepsThePixelsStillInside) {
  HWND wnd = Top(0, 0, 40, 30);
  ASSERT_NE(wnd, 0);
  HDC dc = GetDC(wnd);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) SetPixel(dc, x, y, RGB(x, y, 7));
  ReleaseDC(wnd, dc);
  struct Step {
    int16_t w, h;
  };
  const Step steps[] = {{33, 30}, {33, 21}, {12, 20}, {12, 20}, {1, 9}, {25, 26}, {25, 3}};
  int keptW = 40, keptH = 30;  // the part that has held its pixels all along
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
    ASSERT_TRUE(MoveWindow(wnd, 0, 0, s.w, s.h, TRUE));
    keptW = std::min<int>(keptW, s.w);
    keptH = std::min<int>(keptH, s.h);
    const Image img = CaptureWindow(wnd);
    ASSERT_EQ(img.width, s.w);
    ASSERT_EQ(img.height, s.h);
    int wrong = 0;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        const uint32_t want = x < keptW && y < keptH ? static_cast<uint32_t>(x << 16 | y << 8 | 7) : 0xFFFFFFu;
        wrong += img.At(x, y) != want;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// A window is its class's background all over until something is drawn
// into it, however often it is resized before that, on the screen, in a
// capture and to GetPixel; what is drawn then stays as before.
TEST_F(WindowSizesTest, AWindowIsItsBackgroundUntilDrawnInto) {
  HBRUSH teal = CreateSolidBrush(RGB(10, 20, 30));
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "TEALWND";
  wc.hbrBackground = teal;
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND wnd = CreateWindow("TEALWND", "", WS_POPUP | WS_VISIBLE, 5, 5, 30, 20, 0, 0, 0, nullptr);
  ASSERT_NE(wnd, 0);
  const auto allTeal = [](const Image& img) {
    return std::all_of(img.pixels.begin(), img.pixels.end(), [](uint32_t p) { return p == 0x0A141Eu; });
  };
  for (const auto& [w, h] : {std::pair{50, 10}, {12, 40}, {0, 7}, {9, 9}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    ASSERT_TRUE(MoveWindow(wnd, 5, 5, static_cast<int16_t>(w), static_cast<int16_t>(h), TRUE));
    const Image img = CaptureWindow(wnd);
    EXPECT_EQ(img.width * img.height, w * h);
    EXPECT_TRUE(allTeal(img));
  }
  EXPECT_EQ(CaptureScreen().At(5 + 8, 5 + 8), 0x0A141Eu);
  HDC dc = GetDC(wnd);
  EXPECT_EQ(GetPixel(dc, 8, 8), RGB(10, 20, 30));
  SetPixel(dc, 3, 4, RGB(200, 0, 0));
  ReleaseDC(wnd, dc);
  ASSERT_TRUE(MoveWindow(wnd, 5, 5, 20, 30, TRUE));
  const Image grown = CaptureWindow(wnd);
  EXPECT_EQ(grown.At(3, 4), 0xC80000u);
  EXPECT_EQ(grown.At(15, 25), 0x0A141Eu);
  EXPECT_EQ(grown.At(8, 8), 0x0A141Eu);
  DestroyWindow(wnd);
  DeleteObject(teal);
}

TEST_F(WindowSizesTest, FramesWiderThanTheWindowStayInsideIt) {
  // A four-pixel frame on a window 2 and 3 pixels wide, and on one 3 high.
  Top(10, 10, 2, 20, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
  Top(20, 10, 3, 20, WS_POPUP | WS_VISIBLE | WS_THICKFRAME | WS_CAPTION | WS_SYSMENU);
  Top(30, 10, 20, 3, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
  const Image screen = CaptureScreen();
  const uint32_t desktop = screen.At(5, 5);
  // The bands overlap inside the window; around it the desktop is untouched.
  for (int x : {10, 11, 20, 22}) EXPECT_NE(screen.At(x, 15), desktop) << x;
  for (int x : {9, 12, 19, 23}) EXPECT_EQ(screen.At(x, 15), desktop) << x;
  EXPECT_NE(screen.At(40, 12), desktop);
  EXPECT_EQ(screen.At(40, 13), desktop);
}

TEST_F(WindowSizesTest, ChildWithoutColumnsPartlyOutsideItsParentDrawsNothing) {
  HWND top = Top(10, 10, 50, 50);
  ASSERT_NE(Child(top, 1, -5, 0, 0, 10), 0);
  ASSERT_NE(Child(top, 2, 60, 5, 0, 10), 0);
  const Image screen = CaptureScreen();
  EXPECT_EQ(screen.At(10, 12), 0xFFFFFFu);  // the parent's white client area, untouched
  EXPECT_EQ(screen.At(9, 12), screen.At(5, 5));
}

TEST_F(WindowSizesTest, ControlsNarrowerThanTheirOutlinePaintInsideThemselves) {
  HWND top = Top(0, 0, 60, 40);
  struct Control {
    const char* className;
    DWORD style;
    int16_t w, h;
  };
  const Control controls[] = {
      {"BUTTON", BS_PUSHBUTTON, 1, 10},     {"BUTTON", BS_DEFPUSHBUTTON, 2, 10},
      {"BUTTON", BS_DEFPUSHBUTTON, 3, 1},   {"STATIC", SS_ICON, 1, 1},
      {"BUTTON", BS_PUSHBUTTON, 0, 10},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.w) + " x " + std::to_string(c.h));
    HWND control = CreateWindow(c.className, "&OK", WS_CHILD | WS_VISIBLE | c.style, 5, 5, c.w, c.h, top, 1, 0, nullptr);
    ASSERT_NE(control, 0);
    UpdateWindow(control);
    (void)RunPending();
    const Image screen = CaptureScreen();
    EXPECT_EQ(screen.At(5 + c.w, 5), 0xFFFFFFu);  // the parent beside it is untouched
    DestroyWindow(control);
  }
}

TEST_F(WindowSizesTest, AllWindowsTogetherKeepAtMost64MPixels) {
  // Two windows of 32 M pixels fill what the platform keeps; a dialog of a
  // few hundred bytes could otherwise ask for 255 of 64 M pixels each.
  HWND a = Top(0, 0, 8192, 4096);
  HWND b = Top(0, 0, 8192, 4096);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_EQ(Top(0, 0, 1, 1), 0);
  EXPECT_FALSE(MoveWindow(b, 5, 5, 8192, 4097, FALSE));
  RECT r;
  GetWindowRect(b, &r);
  EXPECT_EQ(r.left, 0);  // a refused move changes nothing
  EXPECT_EQ(r.bottom, 4096);
  EXPECT_TRUE(MoveWindow(b, 0, 0, 8192, 4095, FALSE));
  EXPECT_NE(Top(0, 0, 8192, 1), 0);
  DestroyWindow(a);
  EXPECT_NE(Top(0, 0, 8192, 4095), 0);
}

}  // namespace
}  // namespace vk::platform::testing
