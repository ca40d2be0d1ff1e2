// data_grid.cpp: the Data control (its arrow buttons at both ends and its
// caption between them) and the Grid (Rows by Cols cells, the fixed ones in
// the face colour, drawn empty: its cells' texts are set by code, which is
// not run).
#include <algorithm>

#include "common_properties.h"
#include "control_view.h"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

constexpr PropertyDef kDataRows[] = {
    VK_CONTROL_ROWS, kCaption, kWindowBackColor, kWindowForeColor, VK_FONT_ROWS,
    {"DatabaseName", Kind::Text, ""},
    {"RecordSource", Kind::Text, ""},
};

// The defaults are text, as a form file would give them: two rows and two columns with one of each
// fixed, so a grid that sets none of them shows a single cell in BackColor, at the lower right.
constexpr PropertyDef kGridRows[] = {
    VK_CONTROL_ROWS, kTabIndex, kTabStop, kWindowBackColor, kWindowForeColor, VK_FONT_ROWS, kBorderStyleFixed,
    {"Rows", Kind::Integer, "2"},
    {"Cols", Kind::Integer, "2"},
    {"FixedRows", Kind::Integer, "1"},
    {"FixedCols", Kind::Integer, "1"},
    {"GridLines", Kind::Boolean, "-1"},
};

// Pixels of a cell: the host's default column width and row height.
constexpr int kCellWidth = 43;  // 640 twips

// Brings a computed coordinate into the 16 bits a RECT field takes. It saturates instead of
// wrapping: 40000 becomes 32767, where a bare cast would give -25536 and turn the rectangle inside
// out.
int16_t S16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// `left` picks the arrow's direction, `toEnd` adds the bar. Everything is placed inside the
// rectangle DrawEdge hands back, so the arrow stays within the raised edge.
void DataButton(HDC dc, const RECT& r, bool left, bool toEnd, bool enabled) {
  st::FillRole(dc, r, st::Role::Face);
  const RECT face = st::DrawEdge(dc, r, st::Edge::Raised);
  const COLORREF ink = st::RoleColor(enabled ? st::Role::Text : st::Role::GreyText);
  const int w = face.right - face.left;
  // The arrow, with a bar at the far side for the first and last record.
  RECT arrow = face;
  if (toEnd) {
    // The bar is one pixel wide and seven high, on the side the arrow points to. With face.left 2
    // and w 16 it stands at x 6 for a left arrow and at 13 for a right one.
    const int bar = left ? face.left + w / 2 - 4 : face.left + w / 2 + 3;
    st::Fill(dc, RECT{S16(bar), S16(face.top + (face.bottom - face.top) / 2 - 3), S16(bar + 1),
                      S16(face.top + (face.bottom - face.top) / 2 + 4)},
             ink);
    // Both sides of the arrow's box shift by the same two pixels away from the bar, so the arrow
    // keeps its size.
    arrow.left = S16(arrow.left + (left ? 2 : -2));
    arrow.right = S16(arrow.right + (left ? 2 : -2));
  }
  st::DrawArrow(dc, arrow, left ? st::Arrow::Left : st::Arrow::Right, ink);
}

LRESULT DataProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefaultProc(hwnd, msg, wp, lp);
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return 0;
  const int h = p.height(), w = p.width();
  // Square buttons, but never wider than a quarter of the control, so that four always fit. At 200
  // by 20 each is 20 wide and the caption has 40 to 160; at 100 by 30 each is 25 and nothing is
  // left between them.
  const int button = std::min(h, w / 4);
  st::Fill(p.dc(), p.rect(), v.Colour("BackColor"));
  const bool on = v.Enabled();
  DataButton(p.dc(), RECT{0, 0, S16(button), S16(h)}, true, true, on);
  DataButton(p.dc(), RECT{S16(button), 0, S16(2 * button), S16(h)}, true, false, on);
  DataButton(p.dc(), RECT{S16(w - 2 * button), 0, S16(w - button), S16(h)}, false, false, on);
  DataButton(p.dc(), RECT{S16(w - button), 0, S16(w), S16(h)}, false, true, on);
  const RECT middle{S16(2 * button), 0, S16(w - 2 * button), S16(h)};
  st::FrameRect(p.dc(), middle, st::RoleColor(st::Role::DarkShadow));
  DrawLabelText(p.dc(), RECT{S16(middle.left + 3), 0, S16(middle.right - 3), S16(h)}, v.Font(), v.Caption(),
                v.Colour("ForeColor"), HAlign::Left, false, true, on, false);
  return 0;
}

LRESULT GridProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefaultProc(hwnd, msg, wp, lp);
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return 0;
  RECT box = p.rect();
  // Must come first: the cells paint over it, and what they leave uncovered keeps this colour.
  st::FillRole(p.dc(), box, st::Role::Shadow);  // beyond the last cell
  if (v.Number("BorderStyle") == 1) {
    st::FrameRect(p.dc(), box, st::RoleColor(st::Role::DarkShadow));
    // Cells are placed from this box, so shrinking it by a pixel on each side keeps them off the
    // frame.
    box = RECT{1, 1, S16(box.right - 1), S16(box.bottom - 1)};
  }
  // A negative count becomes 0 and draws no cells. The fixed counts are limited by these results,
  // which therefore must be clamped first: std::clamp needs a high bound no lower than its low
  // one.
  const int rows = std::clamp<int>(v.Number("Rows"), 0, 2000), cols = std::clamp<int>(v.Number("Cols"), 0, 400);
  const int fixedRows = std::clamp<int>(v.Number("FixedRows"), 0, rows), fixedCols = std::clamp<int>(v.Number("FixedCols"), 0, cols);
  const int rowHeight = st::MetricsOf(v.Font()).height + 3;
  const bool lines = v.Bool("GridLines");
  for (int r = 0; r < rows; ++r) {
    const int y = box.top + r * rowHeight;
    // Later rows lie further down still, so the loop can end here; the columns end the same way.
    // The work thus depends on the window's size, not on Rows and Cols.
    if (y >= box.bottom) break;
    for (int c = 0; c < cols; ++c) {
      const int x = box.left + c * kCellWidth;
      if (x >= box.right) break;
      // A cell crossing the box's edge is cut there: with a box from 0 to 100 the third column
      // runs from 86 to 100, not to 129.
      const RECT cell{S16(x), S16(y), S16(std::min<int>(box.right, x + kCellWidth)),
                      S16(std::min<int>(box.bottom, y + rowHeight))};
      const bool fixed = r < fixedRows || c < fixedCols;
      if (fixed)
        st::FillRole(p.dc(), cell, st::Role::Face);
      else
        st::Fill(p.dc(), cell, v.Colour("BackColor"));
      if (lines) {
        const COLORREF line = st::RoleColor(fixed ? st::Role::DarkShadow : st::Role::Shadow);
        // Lines lie on the cell's own right and bottom pixels, so neighbours share one line and
        // the next cell's fill doesn't cover it.
        st::DrawLine(p.dc(), cell.right - 1, cell.top, cell.right - 1, cell.bottom - 1, line);
        st::DrawLine(p.dc(), cell.left, cell.bottom - 1, cell.right - 1, cell.bottom - 1, line);
      }
    }
  }
  return 0;
}

const ClassDef kData{"Data", "Data", kDataRows, DataProc};
const ClassDef kGrid{"Grid", "Grid", kGridRows, GridProc, 0, Drawn::Drawn, false, true};
const ClassRegistrar kDataRegistrar(kData);
const ClassRegistrar kGridRegistrar(kGrid);

}  // namespace
}  // namespace vk::host::controls
