// scroll_painter.h: a scroll bar's look and the parts a click can hit, for
// the scroll bars and for the controls that show one (a multi-line text
// box). Drawn by the platform's style painter: an arrow button at each
// end, the track between, the thumb a raised button on it.
#pragma once

#include "vantik/style.hpp"

namespace vk::host::controls {

enum class ScrollPart : uint8_t { None, LessArrow, LessTrack, Thumb, MoreTrack, MoreArrow };

struct ScrollLayout {
  bool vertical = false;
  RECT less{}, track{}, thumb{}, more{};
};

// The parts of a bar filling `r`, its thumb at `value` of lo..hi (the
// thumb is left out when lo == hi).
[[nodiscard]] ScrollLayout LayOutScrollBar(const RECT& r, bool vertical, int lo, int hi, int value);
void PaintScrollBar(HDC dc, const ScrollLayout& layout, bool enabled);
[[nodiscard]] ScrollPart HitScrollBar(const ScrollLayout& layout, int x, int y);

}  // namespace vk::host::controls
