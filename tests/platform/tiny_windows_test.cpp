// tiny_windows_test.cpp: windows with no client pixels or narrower than
// their frames, as a dialog template from a module can ask for (both found
// by the dialog fuzzer): resizing must neither copy from nor into a surface
// that has no pixels, and the screen must draw such frames inside the
// window without running off its bands.
#include "internal.h"
#include "platform_test_util.h"

namespace vk::platform::testing {
namespace {

using TinyWindowsTest = PlatformTest;

TEST_F(TinyWindowsTest, SizesWithoutColumnsOrRowsKeepNothing) {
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

TEST_F(TinyWindowsTest, FramesWiderThanTheWindowStayInsideIt) {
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

TEST_F(TinyWindowsTest, ChildWithoutColumnsPartlyOutsideItsParentDrawsNothing) {
  HWND top = Top(10, 10, 50, 50);
  ASSERT_NE(Child(top, 1, -5, 0, 0, 10), 0);
  ASSERT_NE(Child(top, 2, 60, 5, 0, 10), 0);
  const Image screen = CaptureScreen();
  EXPECT_EQ(screen.At(10, 12), 0xFFFFFFu);  // the parent's white client area, untouched
  EXPECT_EQ(screen.At(9, 12), screen.At(5, 5));
}

}  // namespace
}  // namespace vk::platform::testing
