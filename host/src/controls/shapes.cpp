// shapes.cpp: the Shape and the Line, drawn on a transparent window so
// that what lies beneath shows around them (and inside a shape whose
// BackStyle is transparent). A line has no Left, Top, Width or Height: its
// window is placed around its ends, X1, Y1, X2 and Y2 in its container's
// scale.
#include <algorithm>
#include <cstdlib>

#include "common_properties.h"
#include "control_view.h"
#include "vantik/platform.hpp"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

// PaintShape tests these leading numbers: 1, 3 and 5 are fitted to a square, 2 and 3 are round, 4
// and 5 have rounded corners.
constexpr const char* kShapeTexts[] = {"0 - Rectangle", "1 - Square", "2 - Oval", "3 - Circle",
                                       "4 - Rounded Rectangle", "5 - Rounded Square"};
constexpr const char* kFillStyleTexts[] = {"0 - Solid", "1 - Transparent", "2 - Horizontal Line",
                                           "3 - Vertical Line", "4 - Upward Diagonal", "5 - Downward Diagonal",
                                           "6 - Cross", "7 - Diagonal Cross"};
constexpr const char* kPenTexts[] = {"0 - Transparent", "1 - Solid", "2 - Dash", "3 - Dot",
                                     "4 - Dash-Dot", "5 - Dash-Dot-Dot", "6 - Inside Solid"};

// These three rows are shared by the Shape and the Line, so a changed default reaches both.
constexpr PropertyDef kBorderColor{"BorderColor", Kind::Colour, "&H80000008&"};
constexpr PropertyDef kBorderWidth{"BorderWidth", Kind::Integer, "1"};
constexpr PropertyDef kPenStyle{"BorderStyle", Kind::Enum, "1", kPenTexts};

constexpr PropertyDef kShapeRows[] = {
    VK_CONTROL_ROWS,
    {"Shape", Kind::Enum, "0", kShapeTexts},
    {"FillStyle", Kind::Enum, "1", kFillStyleTexts},
    {"FillColor", Kind::Colour, "&H00000000&"},
    kWindowBackColor,
    {"BackStyle", Kind::Enum, "0", kBackStyleTexts},
    kBorderColor,
    kBorderWidth,
    kPenStyle,
};
constexpr PropertyDef kLineRows[] = {
    kName, kIndex, kVisible,
    {"X1", Kind::Single, "0"}, {"Y1", Kind::Single, "0"}, {"X2", Kind::Single, "0"}, {"Y2", Kind::Single, "0"},
    kBorderColor, kBorderWidth, kPenStyle,
};

// The window's extra bytes of a line: where its window's corner lies in
// its container, so its ends can be drawn relative to it.
constexpr int16_t kOriginXWord = 0;
// Offsets count bytes, and each word takes two, hence 2 here and 4 in all.
constexpr int16_t kOriginYWord = 2;
constexpr int16_t kLineExtraBytes = 4;

// Styles without a case of their own, 1 and 6 among them, draw solid. Both painters deal with
// style 0 before they ask for a pen.
st::Pen PenOf(LONG style) {
  switch (style) {
    case 0: return st::Pen::Transparent;
    case 2: return st::Pen::Dash;
    case 3: return st::Pen::Dot;
    case 4: return st::Pen::DashDot;
    case 5: return st::Pen::DashDotDot;
    default: return st::Pen::Solid;
  }
}

// The hatch of a FillStyle from 2 (horizontal lines) to 7 (a diagonal cross).
st::Hatch HatchOf(LONG fillStyle) { return static_cast<st::Hatch>(std::clamp<LONG>(fillStyle, 2, 7) - 2); }

// Paints from back to front: the fill, the hatch, then the border. Curved kinds leave early, after
// one call that draws fill and outline together; the straight-edged kinds go on to the steps
// below.
void PaintShape(HWND hwnd) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  st::ClearTransparent(p.dc(), p.rect());
  const LONG kind = v.Number("Shape");
  RECT r = p.rect();
  if (kind == 1 || kind == 3 || kind == 5) {
    // Square kinds: the largest square centred in the control.
    const int side = std::min(p.width(), p.height());
    // Both edges are halved from values of the same parity, so the sides stay equal despite
    // rounding: 101 by 60 gives left 20 and right 80, still 60 wide.
    r = RECT{static_cast<int16_t>((p.width() - side) / 2), static_cast<int16_t>((p.height() - side) / 2),
             static_cast<int16_t>((p.width() + side) / 2), static_cast<int16_t>((p.height() + side) / 2)};
  }
  const bool round = kind == 2 || kind == 3;
  // A sixth of the shorter side: 100 by 60 gives 10. Below 6 pixels the radius is 0, and the shape
  // is drawn with straight edges.
  const int radius = kind >= 4 ? std::min(r.right - r.left, r.bottom - r.top) / 6 : 0;
  const COLORREF back = v.Number("BackStyle") == 1 ? v.Colour("BackColor") : CLR_INVALID;
  const LONG fillStyle = v.Number("FillStyle");
  // CLR_INVALID stands for no fill. A solid FillStyle uses FillColor whatever BackStyle says; with
  // a hatch, FillColor goes to the lines and BackColor, if opaque, lies behind them.
  const COLORREF fill = fillStyle == 0 ? v.Colour("FillColor") : back;
  const LONG penStyle = v.Number("BorderStyle");
  const int width = std::max<int>(1, v.Number("BorderWidth"));
  const COLORREF border = penStyle == 0 ? CLR_INVALID : v.Colour("BorderColor");
  if (round || radius > 0) {
    // Curved outlines are drawn solid; the hatch lies inside the outline.
    const int corner = round ? 32767 : radius;
    st::DrawRoundRect(p.dc(), r, corner, border, width, fill);
    if (fillStyle >= 2)
      st::HatchRoundRect(p.dc(), r, corner, HatchOf(fillStyle), v.Colour("FillColor"),
                         border == CLR_INVALID ? 0 : width);
    return;
  }
  if (fill != CLR_INVALID) st::Fill(p.dc(), r, fill);
  // No border width is passed here, so the hatch runs to the edge of the rectangle. The frame must
  // come after it to cover the hatch there.
  if (fillStyle >= 2) st::HatchRoundRect(p.dc(), r, 0, HatchOf(fillStyle), v.Colour("FillColor"));
  if (border == CLR_INVALID) return;
  const st::Pen pen = PenOf(penStyle);
  if (pen == st::Pen::Solid) {
    st::FrameRect(p.dc(), r, border, width);
    return;
  }
  // The right and bottom of a RECT are exclusive, so the last pixel is one less: a right of 80
  // puts the line at 79. Patterned borders are one pixel thick, whatever BorderWidth says.
  const int x1 = r.right - 1, y1 = r.bottom - 1;
  st::DrawLine(p.dc(), r.left, r.top, x1, r.top, border, 1, pen);
  st::DrawLine(p.dc(), x1, r.top, x1, y1, border, 1, pen);
  st::DrawLine(p.dc(), x1, y1, r.left, y1, border, 1, pen);
  st::DrawLine(p.dc(), r.left, y1, r.left, r.top, border, 1, pen);
}

// Changes of a property go to DefaultProc here; a line has to handle them itself, because they can
// move its window.
LRESULT ShapeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      platform::SetWindowTransparent(hwnd, true);
      return 0;
    case WM_PAINT:
      PaintShape(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      return 0;  // a shape takes no focus
    default:
      return DefaultProc(hwnd, msg, wp, lp);
  }
}

// The window goes around both ends, as wide as the line is thick.
void PlaceLine(HWND hwnd, const ControlView& v) {
  const POINT a = PixelInContainer(hwnd, v.Real("X1"), v.Real("Y1"));
  const POINT b = PixelInContainer(hwnd, v.Real("X2"), v.Real("Y2"));
  const int width = std::clamp<int>(v.Number("BorderWidth"), 1, 64);
  // The ends are widened by half the thickness. Ends at (10,40) and (50,20) with a width of 5 give
  // a pad of 2, a corner at (8,18) and a size of 45 by 25.
  const int pad = (width - 1) / 2;
  const int x = std::min(a.x, b.x) - pad, y = std::min(a.y, b.y) - pad;
  // Stored before the move, so that a paint following it already subtracts the new corner.
  SetWindowWord(hwnd, kOriginXWord, static_cast<WORD>(static_cast<int16_t>(x)));
  SetWindowWord(hwnd, kOriginYWord, static_cast<WORD>(static_cast<int16_t>(y)));
  // Adding the width keeps a horizontal or vertical line's window from having no height or no
  // width.
  MoveWindow(hwnd, static_cast<int16_t>(x), static_cast<int16_t>(y),
             static_cast<int16_t>(std::abs(a.x - b.x) + width), static_cast<int16_t>(std::abs(a.y - b.y) + width), TRUE);
}

void PaintLine(HWND hwnd) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  st::ClearTransparent(p.dc(), p.rect());
  const LONG style = v.Number("BorderStyle");
  if (style == 0) return;
  // The corner can be negative when the line starts near or beyond its container's edge. A word is
  // unsigned, so the cast brings the sign back: -2 is stored as 65534.
  const int ox = static_cast<int16_t>(GetWindowWord(hwnd, kOriginXWord));
  const int oy = static_cast<int16_t>(GetWindowWord(hwnd, kOriginYWord));
  const POINT a = PixelInContainer(hwnd, v.Real("X1"), v.Real("Y1"));
  const POINT b = PixelInContainer(hwnd, v.Real("X2"), v.Real("Y2"));
  // Container pixels less the stored corner give window pixels: with the corner at (8,18), an end
  // at (10,40) is drawn at (2,22). The corner must therefore be the one PlaceLine last set.
  st::DrawLine(p.dc(), a.x - ox, a.y - oy, b.x - ox, b.y - oy, v.Colour("BorderColor"),
               std::max<int>(1, v.Number("BorderWidth")), PenOf(style));
}

LRESULT LineProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      platform::SetWindowTransparent(hwnd, true);
      return 0;
    // Which property changed is not looked at, so the window is placed anew each time. The repaint
    // is asked for separately, since a new colour or style leaves the window where it was.
    case VBM_PROPCHANGED:
      if (const ControlView v(hwnd); v) PlaceLine(hwnd, v);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_PAINT:
      PaintLine(hwnd);
      return 0;
    // Returns without DefaultProc, so a click has no further effect on a line, as with a shape.
    case WM_LBUTTONDOWN:
      return 0;
    default:
      return DefaultProc(hwnd, msg, wp, lp);
  }
}

const ClassDef kShape{"Shape", "Shape", kShapeRows, ShapeProc};
// The extra bytes reserve room for the two origin words; without them PlaceLine would have nowhere
// to keep the corner.
const ClassDef kLine{"Line", "Line", kLineRows, LineProc, kLineExtraBytes};
// Registrars stay below the definitions they take, because objects in one source file are
// initialised from top to bottom.
const ClassRegistrar kShapeRegistrar(kShape);
const ClassRegistrar kLineRegistrar(kLine);

}  // namespace
}  // namespace vk::host::controls
