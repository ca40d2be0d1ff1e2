// window_layout.h: the size of the window display on the desktop.
//
// The window shows a part of the platform's screen (the form and any open
// dialog: the view) at an integer scale, with a strip of text below it (the
// status line, and the hint line or the line editor). It takes the largest
// scale, up to the one asked for, at which the view and the strip fit the
// desktop's usable area; when even scale 1 is too wide or too tall, the
// window takes the whole usable area at scale 1 and the view pans across
// the rest. The strip's text grows with the scale (half of it, at least 1).
//
// Errors: none. Sizes below 1 count as 1.
#pragma once

#include <string>
#include <string_view>

namespace vk::app {

struct WindowFit {
  int scale = 1;      // window pixels per screen pixel
  int textScale = 1;  // window pixels per pixel of the strip's text
  int width = 1;      // the window's client area
  int height = 1;
  int viewHeight = 1;  // window pixels above the strip, showing the view
  int panX = 0;        // screen pixels the view can pan across (0: none)
  int panY = 0;
};

// The strip's height in window pixels for `lines` lines of `lineHeight`
// pixels of text drawn `textScale` times larger.
[[nodiscard]] int StripHeight(int lines, int lineHeight, int textScale);

// `viewWidth` x `viewHeight` screen pixels asked at `scale`, on a usable
// desktop area of `usableWidth` x `usableHeight` window pixels (the
// window's frame already taken off).
[[nodiscard]] WindowFit FitWindow(int viewWidth, int viewHeight, int scale, int usableWidth, int usableHeight,
                                  int lines, int lineHeight);

// Where a window of `width` x `height` goes so that it stays inside the
// usable area (x, y, w, h) and moves as little as possible from (*left,
// *top); a window larger than the area goes to its top-left corner.
void KeepOnDesktop(int* left, int* top, int width, int height, int areaX, int areaY, int areaWidth, int areaHeight);

// The window's title for a status line (UTF-8), in printable ASCII: the
// window system's library sets a title with other characters only in a
// UTF-8 locale, which the program does not take, and otherwise keeps the
// old title and stores the bytes garbled. The status line's bars become |,
// its ellipsis ..., and every other character ?.
[[nodiscard]] std::string WindowTitle(std::string_view status);

}  // namespace vk::app
