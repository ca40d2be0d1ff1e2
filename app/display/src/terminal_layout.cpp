// The terminal's picture in cells.
#include "vantik/display/terminal_layout.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "vantik/display/dialog_cells.h"

namespace vk::app {
namespace {

// With half blocks one cell shows two rows of lamps, one above the other: the glyph's inked half
// takes the foreground colour and the other half the background.
constexpr const char* kUpperHalf = "\xE2\x96\x80";  // ▀
constexpr const char* kLowerHalf = "\xE2\x96\x84";  // ▄
constexpr const char* kFull = "\xE2\x96\x88";       // █

// How far a tile of `sign` at (x0, y0) is from `picture`.
int64_t Distance(const platform::Image& sign, int x0, int y0, const platform::Image& picture) {
  // Sums the absolute differences of the three low bytes of each pixel; the top byte is ignored.
  // There is no bounds check here: ReadLeds passes only tiles that lie wholly inside the sign.
  int64_t d = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t a = sign.At(x0 + x, y0 + y), b = picture.At(x, y);
      for (int shift = 0; shift <= 16; shift += 8)
        d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    }
  return d;
}

}  // namespace

// Takes the bottom left pixel as the margin and returns the most frequent other colour. A picture
// of one colour gives that colour, an empty one 0.
uint32_t LedColour(const platform::Image& picture) {
  if (picture.width <= 0 || picture.height <= 0) return 0;
  const uint32_t margin = picture.At(0, picture.height - 1) & 0xFFFFFF;
  std::map<uint32_t, int> counts;
  for (uint32_t p : picture.pixels)
    if ((p & 0xFFFFFF) != margin) ++counts[p & 0xFFFFFF];
  uint32_t best = margin;
  int most = 0;
  // The map runs in ascending order and the test is strict, so on a tie the lowest colour value
  // wins.
  for (const auto& [colour, n] : counts)
    if (n > most) best = colour, most = n;
  return best;
}

LedSign ReadLeds(const platform::Image& sign, const platform::Image& lit, const platform::Image& dark) {
  LedSign leds;
  leds.litColour = LedColour(lit);
  leds.darkColour = LedColour(dark);
  // Both tiles are compared over the same area, so their sizes must match; this also keeps zero
  // out of the divisions below.
  if (lit.width <= 0 || lit.height <= 0 || lit.width != dark.width || lit.height != dark.height) return leds;
  // Whole tiles only: a sign 100 pixels wide with tiles of 8 gives 12 columns, and the last 4
  // pixels are not read.
  leds.cols = sign.width / lit.width;
  leds.rows = sign.height / lit.height;
  leds.lit.resize(static_cast<size_t>(leds.cols) * leds.rows);
  // Each tile is lit only if strictly nearer to the lit picture; a tie reads as dark.
  for (int r = 0; r < leds.rows; ++r)
    for (int c = 0; c < leds.cols; ++c)
      leds.lit[static_cast<size_t>(r) * leds.cols + c] =
          Distance(sign, c * lit.width, r * lit.height, lit) < Distance(sign, c * lit.width, r * lit.height, dark);
  return leds;
}

Placement PaintLeds(CellGrid& grid, const LedSign& leds, int col, int row, int maxCols, int maxRows, ColorMode mode) {
  Placement p;
  p.col = col;
  p.row = row;
  if (leds.cols <= 0 || leds.rows <= 0 || maxCols <= 0 || maxRows <= 0) return p;
  p.cols = std::min(leds.cols, maxCols);
  // Rounds up, so 7 lamp rows take 4 cell rows. What exceeds the room is cut off at the right and
  // bottom.
  p.rows = std::min((leds.rows + 1) / 2, maxRows);
  p.col = col + (maxCols - p.cols) / 2;
  p.row = row + (maxRows - p.rows) / 2;
  for (int cy = 0; cy < p.rows; ++cy)
    for (int cx = 0; cx < p.cols; ++cx) {
      if (!grid.Inside(p.col + cx, p.row + cy)) continue;
      Cell& cell = grid.At(p.col + cx, p.row + cy);
      // False only in the last cell row of an odd count: with 7 rows, cy = 3 would need row 7.
      const bool hasBottom = 2 * cy + 1 < leds.rows;
      const bool top = leds.At(cx, 2 * cy), bottom = hasBottom && leds.At(cx, 2 * cy + 1);
      cell.attrs = 0;
      if (mode == ColorMode::Mono) {
        // Without colour the glyph's shape has to carry the state of both lamps; otherwise the
        // glyph stays the same and the two colours carry it.
        cell.glyph = top && bottom ? kFull : top ? kUpperHalf : bottom ? kLowerHalf : " ";
        cell.fg = 0xFFFFFF;
        cell.bg = 0;
      } else {
        cell.glyph = kUpperHalf;
        cell.fg = top ? leds.litColour : leds.darkColour;
        cell.bg = !hasBottom ? 0 : bottom ? leds.litColour : leds.darkColour;
      }
    }
  return p;
}

// Rows left for the picture: 24 gives 22, 3 gives 2, and 1 stays 1 with no status row.
int PictureRows(int rows) { return rows - (rows >= 4 ? 2 : rows >= 2 ? 1 : 0); }

// A cell row holds two pixel rows, so 80 x 24 cells take a form of up to 80 x 44 pixels.
bool FitsAsPixels(const platform::Image& form, int cols, int rows) {
  return form.width <= cols && form.height <= 2 * PictureRows(rows);
}

CellGrid ComposeTerminal(int cols, int rows, ColorMode mode, const TerminalScene& scene) {
  CellGrid grid(std::max(0, cols), std::max(0, rows));
  const int pictureRows = PictureRows(rows);
  const int statusRows = rows - pictureRows;
  // The lamps take precedence; the form is painted only when there are none.
  if (scene.leds) {
    PaintLeds(grid, *scene.leds, 0, 0, cols, pictureRows, mode);
  } else if (scene.form) {
    PaintImage(grid, *scene.form, 0, 0, cols, pictureRows, mode);
  }
  if (scene.screen) {
    for (const platform::WindowView& view : *scene.screen) {
      if (!view.isDialog || !(view.style & WS_VISIBLE)) continue;
      const CellRect size = DialogCellSizeWithin(view, cols, pictureRows);
      // A dialog is centred over the picture rows, leaving the status rows to be filled
      // afterwards.
      const int col = std::max(0, (cols - size.cols) / 2);
      const int row = std::max(0, (pictureRows - size.rows) / 2);
      DrawDialogCells(grid, view, col, row, mode, scene.screenImage, pictureRows, cols);
    }
  }
  const uint32_t statusBg = 0x202020;
  if (statusRows >= 1) {
    Cell bar;
    bar.bg = statusBg;
    grid.Fill(0, pictureRows, cols, statusRows, bar);
    grid.Text(0, pictureRows, " " + scene.status.text, 0xFFFFFF, statusBg, mode == ColorMode::Mono ? kReverse : 0);
  }
  // Only reached with 4 rows or more; with 2 or 3 the status line stands alone.
  if (statusRows >= 2) {
    const int row = pictureRows + 1;
    grid.Text(0, row, " " + scene.hint.text, 0xA0A0A0, statusBg);
    // A selected text (a name offered) in reverse video: typing replaces it.
    for (int x = 1 + scene.hint.selectFrom; x < 1 + scene.hint.selectTo; ++x) {
      if (!grid.Inside(x, row)) break;
      grid.At(x, row).fg = 0xFFFFFF;
      grid.At(x, row).attrs = kReverse;
    }
    // The leading space shifts the hint by one, so cursor 0 is column 1. A negative cursor draws
    // none.
    const int at = 1 + scene.hint.cursor;
    if (scene.hint.cursor >= 0 && grid.Inside(at, row)) {
      Cell& c = grid.At(at, row);
      c.fg = 0xFFFFFF;
      c.attrs = kReverse;
    }
  }
  return grid;
}

}  // namespace vk::app
