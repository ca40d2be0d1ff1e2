// The cell grid, the half-block painter and the diffing renderer.
#include "vantik/display/cells.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantik/cli.hpp"

namespace vk::app {
namespace {

constexpr const char* kUpperHalf = "\xE2\x96\x80";  // ▀
constexpr const char* kLowerHalf = "\xE2\x96\x84";  // ▄
constexpr const char* kFull = "\xE2\x96\x88";       // █

// The strongest channel decides, so pure blue (0x0000FF) counts as bright, though its mean is only
// 85.
bool Bright(uint32_t rgb) {
  return std::max({(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF}) > 0x80;
}

// Nearest of the six cube levels 0, 95, 135, 175, 215 and 255, as an index. The first step is
// wider than the rest, so the two lowest cuts are written out; from 115 up the steps are even: 154
// gives 2 and 155 gives 3.
int CubeLevel(int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; }

// x rounded up, by hand: a ceil is a call into the maths library for some
// compilers, whose archive the program may not take.
int RoundUp(double x) {
  const int whole = static_cast<int>(x);
  return whole < x ? whole + 1 : whole;
}

}  // namespace

// A non-empty NO_COLOR wins over COLORTERM, and an empty one counts as unset. COLORTERM must match
// exactly, case included; anything else falls back to 256 colours.
ColorMode ColorModeFromEnvironment() {
  const char* noColor = std::getenv("NO_COLOR");
  if (noColor && *noColor) return ColorMode::Mono;
  const char* colorTerm = std::getenv("COLORTERM");
  if (colorTerm && (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0)) {
    return ColorMode::Truecolor;
  }
  return ColorMode::Ansi256;
}

// Takes the nearer, by squared distance, of the best cube colour and the best grey; a tie goes to
// the cube. 0x808080 has cube level 135 (distance 147) and grey 128 (distance 0), so it gives 232
// + 12 = 244. Results start at 16, as the first 16 colours depend on the terminal's theme.
int Ansi256(uint32_t rgb) {
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  static const int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int cr = CubeLevel(r), cg = CubeLevel(g), cb = CubeLevel(b);
  const int cube = 16 + 36 * cr + 6 * cg + cb;
  const auto dist = [&](int rr, int gg, int bb) { return (rr - r) * (rr - r) + (gg - g) * (gg - g) + (bb - b) * (bb - b); };
  const int cubeDist = dist(kLevels[cr], kLevels[cg], kLevels[cb]);
  const int avg = (r + g + b) / 3;
  const int grayIndex = avg > 238 ? 23 : std::max(0, (avg - 3) / 10);
  const int gv = 8 + 10 * grayIndex;
  return dist(gv, gv, gv) < cubeDist ? 232 + grayIndex : cube;
}

// Each code point takes one cell and nothing wraps. The column advances outside the grid too, so a
// text that starts left of it shows its tail in place, and the returned column lets the caller
// append the next piece.
int CellGrid::Text(int col, int row, std::string_view utf8, uint32_t fg, uint32_t bg, uint8_t attrs) {
  while (!utf8.empty()) {
    char32_t cp = 0;
    size_t n = DecodeUtf8(utf8, &cp);
    // Bytes that do not decode turn the whole rest into one replacement character. With n left at
    // 0 the loop would never end.
    if (n == 0) n = utf8.size(), cp = 0xFFFD;
    utf8.remove_prefix(n);
    if (cp < 0x20 || cp == 0x7F) cp = '?';  // a control character would move the cursor
    if (Inside(col, row)) {
      Cell& cell = At(col, row);
      cell.glyph.clear();
      AppendUtf8(cell.glyph, cp);
      cell.fg = fg;
      cell.bg = bg;
      cell.attrs = attrs;
    }
    ++col;
  }
  return col;
}

void CellGrid::Fill(int col, int row, int width, int height, const Cell& cell) {
  for (int y = row; y < row + height; ++y)
    for (int x = col; x < col + width; ++x)
      if (Inside(x, y)) At(x, y) = cell;
}

// Shrinks the picture to fit but never enlarges it, two output pixels to a cell, one above the
// other. A 200 x 100 picture in 80 x 24 cells gets scale 2.5, so 80 x 40 pixels in 20 rows. It is
// centred across but stays at the top; the returned placement tells where it went.
Placement PaintImage(CellGrid& grid, const platform::Image& image, int col, int row, int maxCols, int maxRows,
                     ColorMode mode) {
  Placement p;
  p.col = col;
  p.row = row;
  if (image.width <= 0 || image.height <= 0 || maxCols <= 0 || maxRows <= 0) return p;
  double scale = std::max({1.0, static_cast<double>(image.width) / maxCols,
                           static_cast<double>(image.height) / (2.0 * maxRows)});
  // The small subtraction keeps a quotient that rounding left just above a whole number from
  // gaining a column.
  const int outW = std::min(maxCols, RoundUp(image.width / scale - 1e-9));
  const int outH = std::min(2 * maxRows, RoundUp(image.height / scale - 1e-9));
  p.scale = scale;
  p.cols = outW;
  p.rows = (outH + 1) / 2;
  p.col = col + (maxCols - outW) / 2;

  // The colour of output pixel (x, y): the mean of the picture pixels it covers.
  auto sample = [&](int x, int y) -> uint32_t {
    if (scale == 1.0) return image.At(x, y) & 0xFFFFFF;
    const int x0 = static_cast<int>(x * scale), y0 = static_cast<int>(y * scale);
    // The block ends where the next one starts, so at scale 2.5 pixel 0 covers columns 0 to 1 and
    // pixel 1 covers 2 to 4. It holds at least one column, which keeps n above 0 for the division
    // below.
    const int x1 = std::min(image.width, std::max(x0 + 1, static_cast<int>((x + 1) * scale)));
    const int y1 = std::min(image.height, std::max(y0 + 1, static_cast<int>((y + 1) * scale)));
    uint64_t r = 0, g = 0, b = 0, n = 0;
    for (int yy = y0; yy < y1; ++yy)
      for (int xx = x0; xx < x1; ++xx) {
        const uint32_t c = image.At(xx, yy);
        r += (c >> 16) & 0xFF, g += (c >> 8) & 0xFF, b += c & 0xFF, ++n;
      }
    return static_cast<uint32_t>((r / n) << 16 | (g / n) << 8 | (b / n));
  };
  for (int cy = 0; cy < p.rows; ++cy) {
    for (int cx = 0; cx < outW; ++cx) {
      if (!grid.Inside(p.col + cx, row + cy)) continue;
      Cell& cell = grid.At(p.col + cx, row + cy);
      const uint32_t top = sample(cx, 2 * cy);
      // With an odd height the last cell row has only an upper pixel; its lower half is painted
      // black.
      const bool hasBottom = 2 * cy + 1 < outH;
      const uint32_t bottom = hasBottom ? sample(cx, 2 * cy + 1) : 0;
      cell.attrs = 0;
      // The renderer sends no colours in this mode, so the glyph alone must carry both pixels.
      if (mode == ColorMode::Mono) {
        const bool t = Bright(top), b = hasBottom && Bright(bottom);
        cell.glyph = t && b ? kFull : t ? kUpperHalf : b ? kLowerHalf : " ";
        cell.fg = 0xFFFFFF;
        cell.bg = 0;
      } else {
        cell.glyph = kUpperHalf;
        cell.fg = top;
        cell.bg = bottom;
      }
    }
  }
  return p;
}

// Makes the next Render clear the screen and send every cell, for when the terminal may no longer
// show what was last sent, as after a resize.
void TerminalRenderer::Invalidate() {
  valid_ = false;
  sgr_.known = false;
  cursorCol_ = cursorRow_ = -1;
}

namespace {

int Digits(unsigned v) { return v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5; }

void AppendNumber(std::string& out, unsigned v) {
  char buf[12];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

}  // namespace

bool TerminalRenderer::SgrNeeded(const Cell& cell, const SgrState& in) const {
  const bool colours = mode_ != ColorMode::Mono;
  return !in.known || cell.attrs != in.attrs || (colours && (cell.fg != in.fg || cell.bg != in.bg));
}

// Counts the bytes Sgr would write for the same cell and state, so that MoveTo can compare costs
// without output. The two must change together. A new foreground 0xFF0000 alone in true colour is
// 15 bytes: 3 for the frame, 5 for 38;2; and 7 for 255;0;0.
int TerminalRenderer::SgrLength(const Cell& cell, const SgrState& in) const {
  if (!SgrNeeded(cell, in)) return 0;
  const bool reset = !in.known || cell.attrs != in.attrs;
  int n = 3;  // ESC [ ... m
  int parts = 0;
  if (reset) {
    n += 1, ++parts;
    for (uint8_t a : {kBold, kUnderline, kReverse})
      if (cell.attrs & a) ++n, ++parts;
  }
  auto colour = [&](uint32_t rgb) {
    ++parts;
    if (mode_ == ColorMode::Truecolor)
      n += 5 + Digits(rgb >> 16 & 0xFF) + 1 + Digits(rgb >> 8 & 0xFF) + 1 + Digits(rgb & 0xFF);
    else
      n += 5 + Digits(static_cast<unsigned>(Ansi256(rgb)));
  };
  if (mode_ != ColorMode::Mono) {
    if (reset || cell.fg != in.fg) colour(cell.fg);
    if (reset || cell.bg != in.bg) colour(cell.bg);
  }
  return n + std::max(0, parts - 1);  // the separators
}

void TerminalRenderer::Sgr(std::string& out, const Cell& cell) {
  SgrState& in = sgr_;
  if (!SgrNeeded(cell, in)) return;
  // Attributes are only switched off by a full reset, which drops the colours as well, so both are
  // sent again after it.
  const bool reset = !in.known || cell.attrs != in.attrs;
  out += "\x1b[";
  bool first = true;
  auto sep = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (reset) {
    sep(), out += '0';
    if (cell.attrs & kBold) sep(), out += '1';
    if (cell.attrs & kUnderline) sep(), out += '4';
    if (cell.attrs & kReverse) sep(), out += '7';
  }
  auto colour = [&](bool foreground, uint32_t rgb) {
    sep();
    out += foreground ? "38;" : "48;";
    if (mode_ == ColorMode::Truecolor) {
      out += "2;";
      AppendNumber(out, rgb >> 16 & 0xFF), out += ';';
      AppendNumber(out, rgb >> 8 & 0xFF), out += ';';
      AppendNumber(out, rgb & 0xFF);
    } else {
      out += "5;";
      AppendNumber(out, static_cast<unsigned>(Ansi256(rgb)));
    }
  };
  if (mode_ != ColorMode::Mono) {
    if (reset || cell.fg != in.fg) colour(true, cell.fg);
    if (reset || cell.bg != in.bg) colour(false, cell.bg);
  }
  out += 'm';
  in = {true, cell.fg, cell.bg, cell.attrs};
}

void TerminalRenderer::MoveTo(std::string& out, const CellGrid& grid, int col, int row) {
  if (col == cursorCol_ && row == cursorRow_) return;
  // The cheapest of: an absolute move, a carriage return and line feeds (to
  // the first column below), a move to the right, or rewriting the cells in
  // between with what they already show. (Raw output: a line feed only
  // moves down.)
  int best = 4 + Digits(static_cast<unsigned>(row + 1)) + Digits(static_cast<unsigned>(col + 1));
  enum { kAbsolute, kLines, kRight, kRewrite } how = kAbsolute;
  if (cursorRow_ >= 0 && row > cursorRow_ && col == 0 && 1 + (row - cursorRow_) < best)
    best = 1 + (row - cursorRow_), how = kLines;
  // Render goes left to right, so the cells between already show the grid's content and writing
  // them again changes nothing. Passing one plain cell in the current style costs 1 byte, against
  // 4 for a move.
  if (cursorRow_ == row && col > cursorCol_) {
    const int right = 3 + Digits(static_cast<unsigned>(col - cursorCol_));
    if (right < best) best = right, how = kRight;
    // A copy, as this is only a trial: sgr_ must keep the terminal's real state until Sgr writes.
    SgrState state = sgr_;
    int rewrite = 0;
    for (int k = cursorCol_; k < col && rewrite < best; ++k) {
      const Cell& cell = grid.At(k, row);
      rewrite += SgrLength(cell, state) + static_cast<int>(cell.glyph.size());
      state = {true, cell.fg, cell.bg, cell.attrs};
    }
    if (rewrite < best) how = kRewrite;
  }
  switch (how) {
    case kAbsolute:
      out += "\x1b[";
      AppendNumber(out, static_cast<unsigned>(row + 1)), out += ';';
      AppendNumber(out, static_cast<unsigned>(col + 1)), out += 'H';
      break;
    case kLines:
      out += '\r';
      out.append(static_cast<size_t>(row - cursorRow_), '\n');
      break;
    case kRight:
      out += "\x1b[";
      AppendNumber(out, static_cast<unsigned>(col - cursorCol_)), out += 'C';
      break;
    case kRewrite:
      for (int k = cursorCol_; k < col; ++k) {
        Sgr(out, grid.At(k, row));
        out += grid.At(k, row).glyph;
      }
      break;
  }
  cursorCol_ = col, cursorRow_ = row;
}

// Returns the bytes that turn the last rendered grid into this one. The caller must write all of
// them in order, as shown_, the style and the cursor are then taken to be what the terminal has.
std::string TerminalRenderer::Render(const CellGrid& grid) {
  std::string out;
  const bool full = !valid_ || shown_.cols() != grid.cols() || shown_.rows() != grid.rows();
  if (full) {
    sgr_.known = false;
    // The style is reset before the clear because many terminals clear to the current background
    // colour.
    out += "\x1b[0m\x1b[2J";
    cursorCol_ = cursorRow_ = -1;
  }
  for (int row = 0; row < grid.rows(); ++row) {
    for (int col = 0; col < grid.cols(); ++col) {
      const Cell& cell = grid.At(col, row);
      if (!full && shown_.At(col, row) == cell) continue;
      // The move comes before the cell's style, since rewriting cells on the way can change the
      // style.
      MoveTo(out, grid, col, row);
      Sgr(out, cell);
      out += cell.glyph;
      cursorCol_ = col + 1;
      // Past the last column the terminal waits to wrap: the next move is
      // an absolute one.
      if (cursorCol_ >= grid.cols()) cursorCol_ = cursorRow_ = -1;
    }
  }
  shown_ = grid;
  valid_ = true;
  return out;
}

}  // namespace vk::app
