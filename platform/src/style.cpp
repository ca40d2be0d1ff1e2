// style.cpp: the style painter: the colours of the roles, the edges, push
// buttons and focus dots, lines and ellipses, and text in a chosen font.
//
// The roles' colours are the platform's one palette of its look; the stock
// brushes, the screen and every control take them from here.
#include "style.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

namespace vk::platform::internal {

using style::RolePixel;

namespace {

// The shorthand for one role-coloured rectangle. Boxes here are half open: x1 and y1 lie just
// outside what is painted, so a one-pixel row at y runs from y to y + 1.
void F(const PixelTarget& t, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Role role) {
  FillClipped(t, x0, y0, x1, y1, RolePixel(role));
}

// A box too small for the inset collapses to an empty one and never turns inside out: a width of 3
// with n = 2 gives left 2 and right 1, and right is pulled back to 2.
RECT Inset(const RECT& r, int n) {
  RECT in{static_cast<int16_t>(r.left + n), static_cast<int16_t>(r.top + n), static_cast<int16_t>(r.right - n),
          static_cast<int16_t>(r.bottom - n)};
  if (in.right < in.left) in.right = in.left;
  if (in.bottom < in.top) in.bottom = in.top;
  return in;
}

// Top and left in `tl`, bottom and right in `br`, one pixel along the
// inside of r; the bottom-right colour owns the corners it shares.
void OneRing(const PixelTarget& t, const RECT& r, Role tl, Role br) {
  // The top row and left column stop one pixel short, which leaves the top-right and bottom-left
  // corners to `br`.
  F(t, r.left, r.top, r.right - 1, r.top + 1, tl);
  F(t, r.left, r.top, r.left + 1, r.bottom - 1, tl);
  F(t, r.left, r.bottom - 1, r.right, r.bottom, br);
  F(t, r.right - 1, r.top, r.right, r.bottom, br);
}

}  // namespace

// Returns the box left inside the edge, so a caller can lay out its content without knowing how
// thick each edge is. Raised and Sunken are two nested rings, the thin edges a single one.
RECT PaintEdge(const PixelTarget& t, const RECT& r, Edge edge) {
  switch (edge) {
    case Edge::Raised:
      OneRing(t, r, Role::Face, Role::DarkShadow);
      OneRing(t, Inset(r, 1), Role::Highlight, Role::Shadow);
      return Inset(r, 2);
    case Edge::Sunken:
      OneRing(t, r, Role::Shadow, Role::Highlight);
      OneRing(t, Inset(r, 1), Role::DarkShadow, Role::Face);
      return Inset(r, 2);
    case Edge::RaisedThin:
      OneRing(t, r, Role::Highlight, Role::Shadow);
      return Inset(r, 1);
    case Edge::SunkenThin:
      OneRing(t, r, Role::Shadow, Role::Highlight);
      return Inset(r, 1);
    case Edge::Etched: {
      // A shadow frame one pixel short at the bottom right, a highlight
      // frame one pixel in from the top left.
      const RECT outer{r.left, r.top, static_cast<int16_t>(r.right - 1), static_cast<int16_t>(r.bottom - 1)};
      const RECT inner{static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1), r.right, r.bottom};
      // The highlight goes first because the two frames cross at two pixels, near the top right
      // and the bottom left, and the shadow has to win there for its frame to look unbroken.
      PaintFrame(t, inner.left, inner.top, inner.right, inner.bottom, RolePixel(Role::Highlight));
      PaintFrame(t, outer.left, outer.top, outer.right, outer.bottom, RolePixel(Role::Shadow));
      return Inset(r, 2);
    }
    case Edge::ButtonUp: {
      const int l = r.left, tp = r.top, rt = r.right, b = r.bottom;
      // The shadow is laid two pixels thick, then the highlight over it one pixel thick. The
      // highlight ends one pixel early, so the outermost top-right and bottom-left pixels stay
      // shadow. Swapping the order would cut the highlight short by one more pixel at both ends.
      F(t, l, b - 2, rt, b, Role::Shadow);
      F(t, rt - 2, tp, rt, b, Role::Shadow);
      F(t, l, tp, rt - 1, tp + 1, Role::Highlight);
      F(t, l, tp, l + 1, b - 1, Role::Highlight);
      // One pixel is taken at the top left and two at the bottom right: a 20 by 20 box at the
      // origin leaves 1, 1, 18, 18. The max keeps a tiny box from ending before it starts.
      return RECT{static_cast<int16_t>(l + 1), static_cast<int16_t>(tp + 1), static_cast<int16_t>(std::max(l + 1, rt - 2)),
                  static_cast<int16_t>(std::max(tp + 1, b - 2))};
    }
    case Edge::ButtonDown:
      F(t, r.left, r.top, r.right, r.top + 1, Role::Shadow);
      F(t, r.left, r.top, r.left + 1, r.bottom, Role::Shadow);
      // A pressed button has no line at the right or bottom, so those sides of the box are handed
      // back unchanged.
      return RECT{static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1), r.right, r.bottom};
  }
  // An edge not handled above paints nothing and takes no room.
  return r;
}

// Returns the face, which is the box inside the dark outline and still includes the bevel; what
// PaintEdge returns is dropped. A heavy button of 50 by 20 at the origin gives 2, 2, 48, 18, a
// plain one 1, 1, 49, 19.
RECT PaintPushButton(const PixelTarget& t, const RECT& r, bool pressed, bool heavy, Role background) {
  const int x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  // The whole box is filled first so that the four corner pixels, which the outline skips, show
  // the colour behind the button.
  F(t, x0, y0, x1, y1, background);
  // A dark outline with its corners left out, doubled for the default.
  F(t, x0 + 1, y0, x1 - 1, y0 + 1, Role::DarkShadow);
  F(t, x0 + 1, y1 - 1, x1 - 1, y1, Role::DarkShadow);
  F(t, x0, y0 + 1, x0 + 1, y1 - 1, Role::DarkShadow);
  F(t, x1 - 1, y0 + 1, x1, y1 - 1, Role::DarkShadow);
  int b = 1;
  // This second ring has its corners filled, unlike the outer one, so the outline stays closed
  // where the rounded corners step inward.
  if (heavy) {
    F(t, x0 + 1, y0 + 1, x1 - 1, y0 + 2, Role::DarkShadow);
    F(t, x0 + 1, y1 - 2, x1 - 1, y1 - 1, Role::DarkShadow);
    F(t, x0 + 1, y0 + 1, x0 + 2, y1 - 1, Role::DarkShadow);
    F(t, x1 - 2, y0 + 1, x1 - 1, y1 - 1, Role::DarkShadow);
    b = 2;
  }
  const RECT face{static_cast<int16_t>(x0 + b), static_cast<int16_t>(y0 + b), static_cast<int16_t>(x1 - b),
                  static_cast<int16_t>(y1 - b)};
  // The face must be filled before the edge, since it covers the pixels on which the bevel is then
  // drawn.
  F(t, face.left, face.top, face.right, face.bottom, Role::Face);
  PaintEdge(t, face, pressed ? Edge::ButtonDown : Edge::ButtonUp);
  return face;
}

// Unlike the other painters, this one includes r.right and r.bottom: the dots lie on those
// coordinates, so a caller with a half-open box passes one less. Each side counts every second
// pixel from the left or top, so with an odd width the right column still starts with a dot at the
// top.
void PaintFocusDots(const PixelTarget& t, const RECT& r, uint32_t rgb) {
  for (int x = r.left; x <= r.right; x += 2) {
    FillClipped(t, x, r.top, x + 1, r.top + 1, rgb);
    FillClipped(t, x, r.bottom, x + 1, r.bottom + 1, rgb);
  }
  for (int y = r.top; y <= r.bottom; y += 2) {
    FillClipped(t, r.left, y, r.left + 1, y + 1, rgb);
    FillClipped(t, r.right, y, r.right + 1, y + 1, rgb);
  }
}

// The border grows inward, ring i lying i pixels inside the box: from 0 to 10 with width 2, it
// covers pixels 0, 1, 8 and 9 across.
void PaintFrame(const PixelTarget& t, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t rgb, int width) {
  for (int i = 0; i < width; ++i) {
    FillClipped(t, x0 + i, y0 + i, x1 - i, y0 + i + 1, rgb);
    FillClipped(t, x0 + i, y1 - i - 1, x1 - i, y1 - i, rgb);
    FillClipped(t, x0 + i, y0 + i, x0 + i + 1, y1 - i, rgb);
    FillClipped(t, x1 - i - 1, y0 + i, x1 - i, y1 - i, rgb);
  }
}

// Fills lines greedily, one paragraph at a time. If "one two" fits and "one two three" does not,
// the result is "one two" and "three". With `mnemonic` the markers are left out of the measuring
// but stay in the returned lines, so the drawing code has to handle them too.
std::vector<std::string> WrapLines(const Font* font, std::string_view text, int width, bool mnemonic) {
  auto measure = [&](const std::string& s) { return TextWidth(font, mnemonic ? StripMnemonic(s) : s); };
  std::vector<std::string> lines;
  size_t start = 0;
  // The <= lets empty text give one empty line and a closing newline give a last empty one. After
  // the final paragraph, start becomes size + 1 and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string paragraph(text.substr(start, end - start));
    // Text with CR LF line ends would otherwise carry the CR into the measured and drawn line.
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    std::string line;
    size_t at = 0;
    while (at <= paragraph.size()) {
      size_t blank = paragraph.find(' ', at);
      if (blank == std::string::npos) blank = paragraph.size();
      std::string word = paragraph.substr(at, blank - at);
      std::string candidate = line.empty() ? word : line + " " + word;
      // A word that starts a line is taken whatever its width, so a word too long for the control
      // stands alone, unbroken. Without that test an empty line would be pushed before it. Leading
      // blanks vanish here, because they add empty words to an empty line, while double blanks
      // inside a line are kept.
      if (line.empty() || measure(candidate) <= width) {
        line = candidate;
      } else {
        lines.push_back(line);
        line = word;
      }
      at = blank + 1;
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace vk::platform::internal

namespace vk::platform::style {

using namespace internal;

// A face plus the two decorations that DrawText paints itself as plain lines. Callers hold
// pointers to these but do not own them: they belong to the table in FindFont or are the static in
// DefaultFont.
struct Font {
  const internal::Font* font = nullptr;
  bool underline = false;
  bool strikethru = false;
};

namespace {

// The DC's surface, or false for a bad DC.
bool Target(HDC hdc, PixelTarget* t) { return GetDcTarget(hdc, t, nullptr) && t->pixels; }

// A null font, or one with no face in it, stands for the dialog font, so the measuring and drawing
// functions below all accept null.
const internal::Font* Inner(const Font* f) { return f && f->font ? f->font : DialogFont(); }

void Plot(const PixelTarget& t, int64_t x, int64_t y, uint32_t rgb) { FillClipped(t, x, y, x + 1, y + 1, rgb); }

// `step` counts pixels from the start of the line. Dash is 6 on and 3 off; DashDot is 6 on, 2 off,
// 1 on, 3 off; DashDotDot puts a second dot two steps after the first. Other pens are solid.
bool PenDraws(Pen pen, int step) {
  switch (pen) {
    case Pen::Dash: return step % 9 < 6;
    case Pen::Dot: return step % 2 == 0;
    case Pen::DashDot: return step % 12 < 6 || step % 12 == 8;
    case Pen::DashDotDot: return step % 14 < 6 || step % 14 == 8 || step % 14 == 10;
    case Pen::Transparent: return false;
    default: return true;
  }
}

}  // namespace

// Pixels keep blue in the low byte (navy is 0x000080), whereas a COLORREF has red there, so use
// RoleColor for anything that takes a COLORREF. The constants in screen.cpp are set from this
// function before main, in no fixed order relative to other files, so it must not depend on data
// built at start-up.
uint32_t RolePixel(Role role) {
  switch (role) {
    case Role::Face: return 0xC0C0C0;
    case Role::Shadow: return 0x808080;
    case Role::Highlight: return 0xFFFFFF;
    case Role::DarkShadow: return 0x000000;
    case Role::Text: return 0x000000;
    case Role::GreyText: return 0x808080;
    case Role::Window: return 0xFFFFFF;
    case Role::WindowText: return 0x000000;
    case Role::Desktop: return 0x008080;
    case Role::ActiveCaption: return 0x000080;
    case Role::ActiveCaptionText: return 0xFFFFFF;
    case Role::InactiveCaption: return 0xFFFFFF;
    case Role::InactiveCaptionText: return 0x000000;
    case Role::ScrollBar: return 0xC0C0C0;
  }
  return 0;
}

COLORREF RoleColor(Role role) { return ColorFromPixel(RolePixel(role)); }

// On a bad DC nothing is drawn and the box comes back whole, as if the edge had no width.
RECT DrawEdge(HDC hdc, const RECT& r, Edge edge) {
  PixelTarget t;
  if (!Target(hdc, &t)) return r;
  return PaintEdge(t, r, edge);
}

// This is what PaintEdge takes at the left and top, and the two must agree. It does not describe
// the far sides of the button edges: ButtonUp takes 2 there and ButtonDown none.
int EdgeWidth(Edge edge) {
  switch (edge) {
    case Edge::Raised:
    case Edge::Sunken:
    case Edge::Etched: return 2;
    default: return 1;
  }
}

void FillRole(HDC hdc, const RECT& r, Role role) { Fill(hdc, r, RoleColor(role)); }

// Writes the marker pixel itself, with no colour conversion. When the screen is composed,
// DrawWindow skips such pixels in a window flagged transparent, so what lies beneath shows
// through.
void ClearTransparent(HDC hdc, const RECT& r) {
  PixelTarget t;
  if (Target(hdc, &t)) FillClipped(t, r.left, r.top, r.right, r.bottom, kTransparentPixel);
}

void Fill(HDC hdc, const RECT& r, COLORREF colour) {
  PixelTarget t;
  if (Target(hdc, &t)) FillClipped(t, r.left, r.top, r.right, r.bottom, PixelFromColor(colour));
}

// A width of 0 or less draws nothing, and 64 is the upper limit.
void FrameRect(HDC hdc, const RECT& r, COLORREF colour, int width) {
  PixelTarget t;
  if (Target(hdc, &t)) PaintFrame(t, r.left, r.top, r.right, r.bottom, PixelFromColor(colour), std::clamp(width, 0, 64));
}

RECT DrawPushButton(HDC hdc, const RECT& r, bool pressed, bool heavy, Role background) {
  PixelTarget t;
  if (!Target(hdc, &t)) return r;
  return PaintPushButton(t, r, pressed, heavy, background);
}

void DrawFocusDots(HDC hdc, const RECT& r, COLORREF colour) {
  PixelTarget t;
  if (Target(hdc, &t)) PaintFocusDots(t, r, PixelFromColor(colour));
}

// A Bresenham line that draws both end points, so a line from a point to itself is one dot. Thick
// lines are made by stamping a square of `width` pixels at each step.
void DrawLine(HDC hdc, int x0, int y0, int x1, int y1, COLORREF colour, int width, Pen pen) {
  PixelTarget t;
  if (!Target(hdc, &t) || pen == Pen::Transparent) return;
  const uint32_t rgb = PixelFromColor(colour);
  width = std::clamp(width, 1, 64);
  // Patterns are for thin lines only, as the platform's pens have them.
  if (width > 1) pen = Pen::Solid;
  // dy is kept negative, so one error term serves both axes. The subtraction is done in 64 bits
  // because ends far apart could overflow an int.
  const int64_t dx = std::abs(static_cast<int64_t>(x1) - x0), dy = -std::abs(static_cast<int64_t>(y1) - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64_t err = dx + dy;
  int64_t x = x0, y = y0;
  const int64_t steps = std::max(dx, -dy);
  // Centres the square on the line; an even width puts its extra pixel to the right and below.
  // Width 3 covers -1 to 1, width 4 covers -1 to 2.
  const int lo = -(width - 1) / 2;
  // The longer axis sets the number of moves. The fixed cap bounds the work for ends that are very
  // far apart, at the price of cutting such a line short, and keeps the step within an int.
  for (int64_t step = 0; step <= steps && step <= 65536; ++step) {
    if (PenDraws(pen, static_cast<int>(step))) FillClipped(t, x + lo, y + lo, x + lo + width, y + lo + width, rgb);
    if (x == x1 && y == y1) break;
    // e2 is taken once, before either axis moves, so both tests can pass and give a diagonal step.
    // From (0, 0) to (3, 1) err starts at 2, and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

namespace {

// Whether pixel centre (px, py) lies inside the rounded box `r` with
// corner radii rx and ry, shrunk by `shrink` pixels all round.
bool InRoundRect(const RECT& r, double rx, double ry, double px, double py, double shrink) {
  const double x0 = r.left + shrink, y0 = r.top + shrink, x1 = r.right - shrink, y1 = r.bottom - shrink;
  if (px < x0 || px >= x1 || py < y0 || py >= y1) return false;
  // The radii shrink with the box, so the inner curve keeps the same centres as the outer one.
  // Once a radius is used up, the corners are square.
  const double crx = std::max(0.0, rx - shrink), cry = std::max(0.0, ry - shrink);
  if (crx <= 0 || cry <= 0) return true;
  // Pulls the point to the nearest corner centre; along the straight sides the distance on that
  // axis becomes zero. The clamp needs its low bound not above its high one, which holds because
  // RoundBoxOn limits the radii to half the box. In a 10 by 10 box of radius 5, pixel (0, 0) gives
  // 0.81 + 0.81 and is outside, while (0, 4) gives 0.81 + 0.01 and is inside.
  const double cx = std::clamp(px, x0 + crx, x1 - crx), cy = std::clamp(py, y0 + cry, y1 - cry);
  const double ex = (px - cx) / crx, ey = (py - cy) / cry;
  return ex * ex + ey * ey <= 1.0;
}

// Whether the hatch draws the pixel `dx`, `dy` from the corner of a box
// `h` pixels high: lines 8 pixels apart, the first 4 in.
bool HatchHits(Hatch hatch, int64_t dx, int64_t dy, int64_t h) {
  // Brings the remainder of a negative v into 0 to 7, as dy - 4 is negative in the first four
  // rows.
  const auto on = [](int64_t v) { return ((v % 8) + 8) % 8 == 0; };
  // Level lines fall on rows 4, 12, 20 and so on, upright ones on the same columns. Rising
  // diagonals hold dx + dy at 7, 15 and so on. Falling ones are placed from the bottom-left
  // corner, hence h: a box 10 high has them at dx - dy = -2 and 6.
  const bool across = on(dy - 4), down = on(dx - 4), up = on(dx + dy + 1), fall = on(dx - dy + h);
  switch (hatch) {
    case Hatch::Horizontal: return across;
    case Hatch::Vertical: return down;
    case Hatch::UpDiagonal: return up;
    case Hatch::DownDiagonal: return fall;
    case Hatch::Cross: return across || down;
    case Hatch::DiagonalCross: return up || fall;
  }
  return false;
}

// The target of `hdc` and the radii of the corner ellipses of the rounded
// box `r` on it (a radius of half the box is an ellipse); false for a bad
// DC or an empty box.
bool RoundBoxOn(HDC hdc, const RECT& r, int radius, PixelTarget* t, double* rx, double* ry) {
  // rx and ry are set only on success. A radius of zero or less passes through and gives square
  // corners in InRoundRect.
  const int64_t w = r.right - r.left, h = r.bottom - r.top;
  if (!Target(hdc, t) || w <= 0 || h <= 0) return false;
  *rx = std::min<double>(radius, w / 2.0);
  *ry = std::min<double>(radius, h / 2.0);
  return true;
}

// Calls f(x, y) for every pixel of `r` inside the target's clip.
template <class F>
void EachPixel(const PixelTarget& t, const RECT& r, F f) {
  // Cutting the box to the clip first keeps the cost to the visible pixels, however large the box
  // is.
  const int64_t ys = std::max<int64_t>(r.top, t.clip.top), ye = std::min<int64_t>(r.bottom, t.clip.bottom);
  const int64_t xs = std::max<int64_t>(r.left, t.clip.left), xe = std::min<int64_t>(r.right, t.clip.right);
  for (int64_t y = ys; y < ye; ++y)
    for (int64_t x = xs; x < xe; ++x) f(x, y);
}

}  // namespace

// Tests each pixel's centre against the box and then against the box shrunk by the border.
// CLR_INVALID for `border` or `fill` leaves that part out; with no border the fill reaches the
// outer edge.
void DrawRoundRect(HDC hdc, const RECT& r, int radius, COLORREF border, int width, COLORREF fill) {
  PixelTarget t;
  double rx = 0, ry = 0;
  if (!RoundBoxOn(hdc, r, radius, &t, &rx, &ry)) return;
  const uint32_t borderRgb = PixelFromColor(border), fillRgb = PixelFromColor(fill);
  const int bw = border == CLR_INVALID ? 0 : std::clamp(width, 1, 64);
  EachPixel(t, r, [&](int64_t x, int64_t y) {
    const double px = x + 0.5, py = y + 0.5;
    if (!InRoundRect(r, rx, ry, px, py, 0)) return;
    // Inside the outer shape but outside the shrunk one is border. If the border is thicker than
    // half the box, the shrunk box is empty and the whole shape takes the border colour.
    if (bw > 0 && !InRoundRect(r, rx, ry, px, py, bw))
      Plot(t, x, y, borderRgb);
    else if (fill != CLR_INVALID)
      Plot(t, x, y, fillRgb);
  });
}

// Draws only the lines and leaves the gaps as they were, so a background has to be painted first.
// An `inset` equal to the border width of DrawRoundRect keeps the lines off that border, as both
// use the same shrink test.
void HatchRoundRect(HDC hdc, const RECT& r, int radius, Hatch hatch, COLORREF colour, int inset) {
  PixelTarget t;
  double rx = 0, ry = 0;
  if (!RoundBoxOn(hdc, r, radius, &t, &rx, &ry)) return;
  // The height is that of the full box, not the inset one, so changing the inset does not shift
  // the pattern.
  const int64_t h = r.bottom - r.top;
  const double shrink = std::clamp(inset, 0, 64);
  const uint32_t rgb = PixelFromColor(colour);
  EachPixel(t, r, [&](int64_t x, int64_t y) {
    if (HatchHits(hatch, x - r.left, y - r.top, h) && InRoundRect(r, rx, ry, x + 0.5, y + 0.5, shrink))
      Plot(t, x, y, rgb);
  });
}

void DrawEllipse(HDC hdc, const RECT& r, COLORREF border, int width, COLORREF fill) {
  // The oversized radius is cut by RoundBoxOn to half of each side: a 40 by 20 box gets radii 20
  // and 10, and the four corner arcs join into an ellipse.
  DrawRoundRect(hdc, r, 32767, border, width, fill);
}

void DrawArrow(HDC hdc, const RECT& r, Arrow arrow, COLORREF colour) {
  PixelTarget t;
  if (!Target(hdc, &t)) return;
  const uint32_t rgb = PixelFromColor(colour);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const bool vertical = arrow == Arrow::Up || arrow == Arrow::Down;
  // Rows from tip to base, limited by the box both across and along the arrow, and at least one. A
  // 16 by 16 box gives min(8, 14) / 2 + 1 = 5 rows, the last 9 pixels wide.
  const int size = std::max(1, std::min(vertical ? (w + 1) / 2 : (h + 1) / 2, (vertical ? h : w) - 2) / 2 + 1);
  const int cx = r.left + w / 2, cy = r.top + h / 2;
  for (int i = 0; i < size; ++i) {
    // Row i from the tip: 2i+1 pixels across.
    const int along = i - size / 2;
    // Down and Right subtract `along` where Up and Left add it, which puts the tip at the far end.
    switch (arrow) {
      case Arrow::Up: FillClipped(t, cx - i, cy + along, cx + i + 1, cy + along + 1, rgb); break;
      case Arrow::Down: FillClipped(t, cx - i, cy - along, cx + i + 1, cy - along + 1, rgb); break;
      case Arrow::Left: FillClipped(t, cx + along, cy - i, cx + along + 1, cy + i + 1, rgb); break;
      case Arrow::Right: FillClipped(t, cx - along, cy - i, cx - along + 1, cy + i + 1, rgb); break;
    }
  }
}

// The returned pointer stays valid for the run, since entries are never removed; the caller must
// not delete it.
const Font* FindFont(const FontSpec& want) {
  // Fonts are made once for each look and kept for the run, as the
  // platform's own are.
  static std::map<std::tuple<std::string, int, bool, bool, bool, bool>, std::unique_ptr<Font>> fonts;
  // Sizes are keyed in tenths of a point, which avoids comparing doubles, but the face is asked
  // for in whole points: 8.25 is stored as 83 and loads size 8.
  const int tenths = static_cast<int>(std::lround(std::clamp(want.points, 1.0, 144.0) * 10));
  // The default name is filled in before the key is made, so an empty face and that name share one
  // entry.
  const std::string face = want.face.empty() ? std::string("MS Sans Serif") : want.face;
  auto key = std::make_tuple(face, tenths, want.bold, want.italic, want.underline, want.strikethru);
  if (auto it = fonts.find(key); it != fonts.end()) return it->second.get();
  auto f = std::make_unique<Font>();
  f->font = GetStyledFont(face, static_cast<int>(std::lround(tenths / 10.0)), want.bold, want.italic);
  f->underline = want.underline;
  f->strikethru = want.strikethru;
  // A full table still serves the looks it holds; a new look gets the default font, without its
  // own style or decorations.
  if (fonts.size() >= 1024) return DefaultFont();
  return fonts.emplace(key, std::move(f)).first->second.get();
}

const Font* DefaultFont() {
  static const Font font{DialogFont(), false, false};
  return &font;
}

// Underline and strikethrough do not change the metrics or the width.
TextMetrics MetricsOf(const Font* font) {
  const FontMetrics m = internal::MetricsOf(Inner(font));
  return {m.ascent, m.height, m.averageWidth};
}

int TextWidth(const Font* font, std::string_view text, bool mnemonic) {
  return internal::TextWidth(Inner(font), mnemonic ? StripMnemonic(text) : std::string(text));
}

void DrawText(HDC hdc, const RECT& clip, const Font* font, int x, int y, std::string_view text, COLORREF colour,
              bool mnemonic) {
  PixelTarget t;
  if (!Target(hdc, &t)) return;
  const uint32_t rgb = PixelFromColor(colour);
  const internal::Font* f = Inner(font);
  if (mnemonic)
    DrawMnemonicText(t, clip, f, x, y, text, rgb);
  else
    DrawTextLine(t, clip, f, x, y, text, rgb);
  // `y` is the top of the line. With ascent 10 and y = 20 the underline fills row 31 and the
  // strikethrough row 26. The width is measured without the mnemonic markers, to match the text as
  // drawn.
  if (font && (font->underline || font->strikethru)) {
    const FontMetrics m = internal::MetricsOf(f);
    const int w = internal::TextWidth(f, mnemonic ? StripMnemonic(text) : std::string(text));
    // DrawText's `clip` is not part of the target, so a copy is narrowed to keep the lines within
    // the same box as the text.
    PixelTarget c = t;
    c.clip = Intersect(t.clip, clip);
    if (font->underline) FillClipped(c, x, y + m.ascent + 1, x + w, y + m.ascent + 2, rgb);
    if (font->strikethru) FillClipped(c, x, y + m.ascent * 2 / 3, x + w, y + m.ascent * 2 / 3 + 1, rgb);
  }
}

// With `mnemonic` the lines keep their markers; pass the same flag to TextWidth and DrawText.
std::vector<std::string> WrapText(const Font* font, std::string_view text, int width, bool mnemonic) {
  return WrapLines(Inner(font), text, width, mnemonic);
}

}  // namespace vk::platform::style

using vk::platform::style::Role;

extern "C" {

COLORREF GetSysColor(int16_t nIndex) {
  // The look of the platform has one colour for each role; the system
  // colours are those roles by their old numbers.
  static constexpr struct {
    int16_t index;
    Role role;
  } kColours[] = {
      {COLOR_SCROLLBAR, Role::ScrollBar},
      {COLOR_BACKGROUND, Role::Desktop},
      {COLOR_ACTIVECAPTION, Role::ActiveCaption},
      {COLOR_INACTIVECAPTION, Role::InactiveCaption},
      {COLOR_MENU, Role::Window},
      {COLOR_WINDOW, Role::Window},
      {COLOR_WINDOWFRAME, Role::DarkShadow},
      {COLOR_MENUTEXT, Role::WindowText},
      {COLOR_WINDOWTEXT, Role::WindowText},
      {COLOR_CAPTIONTEXT, Role::ActiveCaptionText},
      {COLOR_ACTIVEBORDER, Role::Face},
      {COLOR_INACTIVEBORDER, Role::Face},
      {COLOR_APPWORKSPACE, Role::Face},
      {COLOR_HIGHLIGHT, Role::ActiveCaption},
      {COLOR_HIGHLIGHTTEXT, Role::ActiveCaptionText},
      {COLOR_BTNFACE, Role::Face},
      {COLOR_BTNSHADOW, Role::Shadow},
      {COLOR_GRAYTEXT, Role::GreyText},
      {COLOR_BTNTEXT, Role::Text},
      {COLOR_INACTIVECAPTIONTEXT, Role::InactiveCaptionText},
      {COLOR_BTNHIGHLIGHT, Role::Highlight},
  };
  for (const auto& c : kColours)
    if (c.index == nIndex) return vk::platform::style::RoleColor(c.role);
  // An unknown index gives 0, which is also black, so a caller cannot tell the two apart.
  return 0;
}

}  // extern "C"
