// The window's scale and size on the desktop.
#include "vantik/display/window_layout.h"

#include <algorithm>

namespace vk::app {

// Works out a window's geometry and title without keeping state. FitWindow sizes the scaled view
// together with the text strip that StripHeight measures, KeepOnDesktop then clamps a position for
// that size, and WindowTitle reduces a status to printable ASCII.
int StripHeight(int lines, int lineHeight, int textScale) {
  return (std::max(1, lines) * std::max(1, lineHeight) + 6) * std::max(1, textScale);
}

WindowFit FitWindow(int viewWidth, int viewHeight, int scale, int usableWidth, int usableHeight, int lines,
                    int lineHeight) {
  viewWidth = std::max(1, viewWidth), viewHeight = std::max(1, viewHeight);
  usableWidth = std::max(1, usableWidth), usableHeight = std::max(1, usableHeight);
  WindowFit fit;
  // Tries the largest scale first; if none fits, the fields keep their values from k = 1.
  for (int k = std::max(1, scale); k >= 1; --k) {
    fit.scale = k;
    fit.textScale = std::max(1, k / 2);
    const int strip = StripHeight(lines, lineHeight, fit.textScale);
    if (viewWidth * k <= usableWidth && viewHeight * k + strip <= usableHeight) break;
  }
  // At scale 1 what does not fit pans.
  const int strip = StripHeight(lines, lineHeight, fit.textScale);
  fit.width = std::min(viewWidth * fit.scale, usableWidth);
  fit.viewHeight = std::max(1, std::min(viewHeight * fit.scale, usableHeight - strip));
  fit.height = fit.viewHeight + strip;
  // Pan limits count unscaled view pixels: a 300-wide view at scale 1 in 200 usable gives 100.
  fit.panX = std::max(0, viewWidth - fit.width / fit.scale);
  fit.panY = std::max(0, viewHeight - fit.viewHeight / fit.scale);
  return fit;
}

// The outer max wins when the window exceeds the area, so its left and top edges stay visible:
// width 1000 in 0..800 gives left 0.
void KeepOnDesktop(int* left, int* top, int width, int height, int areaX, int areaY, int areaWidth, int areaHeight) {
  *left = std::max(areaX, std::min(*left, areaX + areaWidth - width));
  *top = std::max(areaY, std::min(*top, areaY + areaHeight - height));
}

std::string WindowTitle(std::string_view status) {
  std::string title = "vantik - ";
  for (size_t i = 0; i < status.size();) {
    const auto c = static_cast<unsigned char>(status[i]);
    if (c < 0x80) {
      title += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
      ++i;
      continue;
    }
    // One character of UTF-8: its lead byte and the continuation bytes.
    size_t n = 1;
    while (i + n < status.size() && (static_cast<unsigned char>(status[i + n]) & 0xC0) == 0x80) ++n;
    const std::string_view ch = status.substr(i, n);
    // A multibyte character yields one replacement, not one per byte.
    title += ch == "\xE2\x94\x82" ? "|" : ch == "\xE2\x80\xA6" ? "..." : "?";
    i += n;
  }
  return title;
}

}  // namespace vk::app
