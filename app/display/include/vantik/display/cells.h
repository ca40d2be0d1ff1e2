// cells.h: a terminal screen as a grid of character cells, and the renderer
// that brings a real terminal up to date with it.
//
// A picture goes into the grid as half blocks: each cell shows two pixels,
// the upper one as the foreground of '▀' and the lower one as its background,
// so a cell is about square. A picture too large for its area is scaled down
// (each cell pixel the average of the pixels it covers) to fit, keeping its
// proportions.
//
// The renderer remembers what the terminal shows: Render() sends only the
// cells that changed, a colour only when it differs from the one in force,
// and gets to the next changed cell the shortest way: an absolute move, a
// move to the right, a carriage return and line feeds, or rewriting the few
// unchanged cells in between. 24-bit colour, the 256-colour palette, or no colour at all (the
// NO_COLOR convention: half blocks chosen by brightness).
//
// Errors: none. Text, Fill and PaintImage clip to the grid, and an empty
// picture or area paints nothing; At() does not check, so a caller that may
// be outside asks Inside() first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vantik/platform.hpp"

namespace vk::app {

enum class ColorMode { Truecolor, Ansi256, Mono };

// COLORTERM truecolor/24bit gives 24-bit colour, NO_COLOR (set, non-empty)
// gives none, anything else the 256-colour palette.
ColorMode ColorModeFromEnvironment();

enum CellAttr : uint8_t { kBold = 1, kReverse = 2, kUnderline = 4 };

struct Cell {
  std::string glyph = " ";  // one character, UTF-8, one column wide
  uint32_t fg = 0xC0C0C0;   // 0x00RRGGBB
  uint32_t bg = 0x000000;
  uint8_t attrs = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class CellGrid {
 public:
  CellGrid() = default;
  CellGrid(int cols, int rows) : cols_(cols), rows_(rows), cells_(static_cast<size_t>(cols) * rows) {}
  [[nodiscard]] int cols() const { return cols_; }
  [[nodiscard]] int rows() const { return rows_; }
  [[nodiscard]] bool Inside(int col, int row) const { return col >= 0 && row >= 0 && col < cols_ && row < rows_; }
  Cell& At(int col, int row) { return cells_[static_cast<size_t>(row) * cols_ + col]; }
  [[nodiscard]] const Cell& At(int col, int row) const { return cells_[static_cast<size_t>(row) * cols_ + col]; }
  // Writes UTF-8 text from (col, row), one character a cell, clipped to the
  // grid; returns the column after the last character.
  int Text(int col, int row, std::string_view utf8, uint32_t fg, uint32_t bg, uint8_t attrs = 0);
  void Fill(int col, int row, int width, int height, const Cell& cell);
  friend bool operator==(const CellGrid&, const CellGrid&) = default;

 private:
  int cols_ = 0;
  int rows_ = 0;
  std::vector<Cell> cells_;
};

// Where PaintImage put a picture: its cell rectangle, and how many picture
// pixels one cell pixel stands for (1 when it fits as it is).
struct Placement {
  int col = 0;
  int row = 0;
  int cols = 0;
  int rows = 0;
  double scale = 1.0;  // picture pixels per cell pixel (a cell is 1 x 2 of them)
  // The cell that shows picture pixel (x, y).
  [[nodiscard]] int ColOf(int x) const { return col + static_cast<int>(x / scale); }
  [[nodiscard]] int RowOf(int y) const { return row + static_cast<int>(y / scale) / 2; }
};

// Paints `image` as half blocks in the area (col, row, maxCols x maxRows),
// centred horizontally, scaled down to fit when it is larger.
Placement PaintImage(CellGrid& grid, const platform::Image& image, int col, int row, int maxCols, int maxRows,
                     ColorMode mode);

class TerminalRenderer {
 public:
  explicit TerminalRenderer(ColorMode mode) : mode_(mode) {}
  // The escape sequences that bring the terminal from what it shows to
  // `grid`. After a size change (or first) the screen is cleared and drawn.
  std::string Render(const CellGrid& grid);
  // Forgets what the terminal shows (a resize, or a redraw from scratch).
  void Invalidate();
  [[nodiscard]] ColorMode mode() const { return mode_; }

 private:
  struct SgrState {
    bool known = false;
    uint32_t fg = 0;
    uint32_t bg = 0;
    uint8_t attrs = 0;
  };
  [[nodiscard]] bool SgrNeeded(const Cell& cell, const SgrState& in) const;
  // The length of the SGR sequence Sgr would send for `cell` from `in`.
  [[nodiscard]] int SgrLength(const Cell& cell, const SgrState& in) const;
  void Sgr(std::string& out, const Cell& cell);
  void MoveTo(std::string& out, const CellGrid& grid, int col, int row);
  ColorMode mode_;
  CellGrid shown_;
  bool valid_ = false;
  SgrState sgr_;
  int cursorCol_ = -1;  // where the next character lands, -1: not known
  int cursorRow_ = -1;
};

// The xterm 256-colour index nearest to a colour.
[[nodiscard]] int Ansi256(uint32_t rgb);

}  // namespace vk::app
