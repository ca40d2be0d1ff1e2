// The window display's size on the desktop: the scale that fits, the strip
// below the view, panning when even scale 1 is too large, and keeping the
// window on the desktop.
#include <gtest/gtest.h>

#include <algorithm>

#include "vantik/display/window_layout.h"

namespace vk::app {
namespace {

TEST(FitWindow, TakesTheLargestScaleThatFitsAndPansBeyondScale1) {
  constexpr int kLine = 16;  // the strip's line height in pixels
  struct Case {
    const char* what;
    int viewW, viewH, scale;
    int wantScale, wantPanX, wantPanY;
  } cases[] = {
      {"the default form on 1280 x 800 at 4", 234, 104, 4, 4, 0, 0},
      {"the same with the About box open over it", 360, 420, 4, 1, 0, 0},
      {"a smaller box: scale 2 is the largest that fits", 300, 300, 4, 2, 0, 0},
      {"never above the scale asked", 100, 50, 3, 3, 0, 0},
      {"a sign wider than the desktop: scale 1, panning", 2200, 104, 4, 1, 2200 - 1280, 0},
      {"taller than the desktop, strip included", 300, 900, 2, 1, 0, 900 - (800 - 2 * kLine - 6)},
  };
  for (const Case& c : cases) {
    const WindowFit fit = FitWindow(c.viewW, c.viewH, c.scale, 1280, 800, 2, kLine);
    EXPECT_EQ(fit.scale, c.wantScale) << c.what;
    EXPECT_EQ(fit.panX, c.wantPanX) << c.what;
    EXPECT_EQ(fit.panY, c.wantPanY) << c.what;
    // Always within the desktop, the strip below the view.
    EXPECT_LE(fit.width, 1280) << c.what;
    EXPECT_LE(fit.height, 800) << c.what;
    EXPECT_EQ(fit.height, fit.viewHeight + StripHeight(2, kLine, fit.textScale)) << c.what;
    EXPECT_EQ(fit.textScale, std::max(1, fit.scale / 2)) << c.what;
    if (c.wantPanX == 0) {
      EXPECT_EQ(fit.width, c.viewW * fit.scale) << c.what;
    }
  }
}

TEST(KeepOnDesktop, MovesAWindowBackInsideAsLittleAsItCan) {
  struct Case {
    int left, top, w, h;
    int wantLeft, wantTop;
  } cases[] = {
      {100, 100, 400, 300, 100, 100},   // inside: stays
      {1000, 600, 400, 300, 880, 500},  // past the right and bottom edges
      {-50, -20, 400, 300, 0, 30},      // past the left and top (the area starts at y 30)
      {10, 40, 2000, 900, 0, 30},       // larger than the area: its top-left corner
  };
  for (const Case& c : cases) {
    int left = c.left, top = c.top;
    KeepOnDesktop(&left, &top, c.w, c.h, 0, 30, 1280, 770);
    EXPECT_EQ(left, c.wantLeft) << c.left << "," << c.top;
    EXPECT_EQ(top, c.wantTop) << c.left << "," << c.top;
  }
}

// The title is printable ASCII whatever the status line holds, so the
// window system sets it instead of keeping the old one.
TEST(WindowTitle, IsPrintableAsciiWithTheStatusLinesMarks) {
  const struct {
    const char* status;
    const char* title;
  } cases[] = {
      {"Caption: Hi  \xE2\x94\x82 Length 30", "vantik - Caption: Hi  | Length 30"},
      {"Caption: Caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\xA6 \xE2\x94\x82 5.0/s", "vantik - Caption: Caf? ?... | 5.0/s"},
      {"a\tb\x1B]0;x\x07", "vantik - a?b?]0;x?"},
      {"cut \xE2\x94", "vantik - cut ?"},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowTitle(c.status), c.title) << c.status;
}

}  // namespace
}  // namespace vk::app
