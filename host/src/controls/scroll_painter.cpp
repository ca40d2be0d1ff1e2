// scroll_painter.cpp: the scroll bar's look and its parts.
#include "scroll_painter.h"

#include <algorithm>

namespace vk::host::controls {
namespace {

namespace st = platform::style;

// Clamps instead of wrapping, so a coordinate outside the 16-bit range stops at its end: 40000
// becomes 32767, where a bare cast would give a negative number.
int16_t S16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The right and bottom edges are outside, so a point where two parts meet belongs to one of them,
// and an empty rectangle holds no point.
bool In(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void ArrowButton(HDC dc, const RECT& r, st::Arrow arrow, bool enabled) {
  st::FillRole(dc, r, st::Role::Face);
  st::FrameRect(dc, r, st::RoleColor(st::Role::DarkShadow));
  const RECT in{S16(r.left + 1), S16(r.top + 1), S16(r.right - 1), S16(r.bottom - 1)};
  st::DrawEdge(dc, in, st::Edge::ButtonUp);
  st::DrawArrow(dc, in, arrow, st::RoleColor(enabled ? st::Role::Text : st::Role::GreyText));
}

}  // namespace

ScrollLayout LayOutScrollBar(const RECT& r, bool vertical, int lo, int hi, int value) {
  ScrollLayout l;
  l.vertical = vertical;
  const int length = vertical ? r.bottom - r.top : r.right - r.left;
  const int thickness = vertical ? r.right - r.left : r.bottom - r.top;
  // The arrows are square, or share a bar too short for two squares.
  const int arrow = std::max(0, std::min(thickness, length / 2));
  // The thumb gets what the arrows leave, up to a square. With a thickness of 16, a length of 100
  // gives arrows of 16, a thumb of 16 and a span of 52 to travel; a length of 40 gives a thumb of
  // 8 and a span of 0.
  const int thumb = std::min(thickness, std::max(0, length - 2 * arrow));
  const int span = std::max(0, length - 2 * arrow - thumb);
  int at = 0;
  if (hi != lo) {
    // Multiplies before dividing to keep precision. lo may exceed hi: for 10..0 at 8 with a span
    // of 52, -104 / -10 gives 10.
    const long num = static_cast<long>(std::clamp(value, std::min(lo, hi), std::max(lo, hi)) - lo) * span;
    at = static_cast<int>(num / (hi - lo));
  }
  auto piece = [&](int from, int to) {
    return vertical ? RECT{r.left, S16(r.top + from), r.right, S16(r.top + to)}
                    : RECT{S16(r.left + from), r.top, S16(r.left + to), r.bottom};
  };
  l.less = piece(0, arrow);
  l.more = piece(length - arrow, length);
  l.track = piece(arrow, length - arrow);
  l.thumb = hi != lo && thumb > 0 ? piece(arrow + at, arrow + at + thumb) : RECT{};
  return l;
}

void PaintScrollBar(HDC dc, const ScrollLayout& l, bool enabled) {
  st::FillRole(dc, l.track, st::Role::ScrollBar);
  const COLORREF line = st::RoleColor(st::Role::DarkShadow);
  st::FrameRect(dc, l.track, line);
  ArrowButton(dc, l.less, l.vertical ? st::Arrow::Up : st::Arrow::Left, enabled);
  ArrowButton(dc, l.more, l.vertical ? st::Arrow::Down : st::Arrow::Right, enabled);
  if (enabled && l.thumb.right > l.thumb.left && l.thumb.bottom > l.thumb.top) {
    st::FillRole(dc, l.thumb, st::Role::Face);
    st::FrameRect(dc, l.thumb, line);
    st::DrawEdge(dc, RECT{S16(l.thumb.left + 1), S16(l.thumb.top + 1), S16(l.thumb.right - 1), S16(l.thumb.bottom - 1)},
                 st::Edge::ButtonUp);
  }
}

ScrollPart HitScrollBar(const ScrollLayout& l, int x, int y) {
  if (In(l.less, x, y)) return ScrollPart::LessArrow;
  if (In(l.more, x, y)) return ScrollPart::MoreArrow;
  // The thumb lies within the track, so it must be tested first.
  if (In(l.thumb, x, y)) return ScrollPart::Thumb;
  if (!In(l.track, x, y)) return ScrollPart::None;
  const bool before = l.vertical ? y < l.thumb.top : x < l.thumb.left;
  return before ? ScrollPart::LessTrack : ScrollPart::MoreTrack;
}

}  // namespace vk::host::controls
