// The terminal picture: half blocks from pixels, scaling to fit, and the
// renderer that sends only what changed.
#include <gtest/gtest.h>

#include "vantik/display/cells.h"

namespace vk::app {
namespace {

using platform::Image;

constexpr const char* kUpper = "\xE2\x96\x80";

size_t Count(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

Image Gradient(int w, int h) {
  Image img{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.pixels.push_back(static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 16));
  return img;
}

TEST(PaintImage, OnePixelPerColumnTwoPerRowWhenItFits) {
  CellGrid grid(10, 5);
  const Image img = Gradient(3, 3);  // odd height: the last row's lower half is empty
  Placement p = PaintImage(grid, img, 0, 0, 3, 5, ColorMode::Truecolor);
  EXPECT_EQ(p.cols, 3);
  EXPECT_EQ(p.rows, 2);
  EXPECT_EQ(p.scale, 1.0);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(grid.At(x, 0).glyph, kUpper);
    EXPECT_EQ(grid.At(x, 0).fg, img.At(x, 0));
    EXPECT_EQ(grid.At(x, 0).bg, img.At(x, 1));
    EXPECT_EQ(grid.At(x, 1).fg, img.At(x, 2));
    EXPECT_EQ(grid.At(x, 1).bg, 0u);
  }
  EXPECT_EQ(grid.At(3, 0), Cell{}) << "painted outside the picture";
}

TEST(PaintImage, ScalesDownByAveragingAndCentres) {
  // 8 x 8 into one row: 4 picture pixels per cell pixel in each direction.
  Image img{8, 8, std::vector<uint32_t>(64, 0)};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) img.pixels[static_cast<size_t>(y) * 8 + x] = (x + y) % 2 ? 0xFF0000 : 0x0000FF;
  CellGrid grid(6, 3);
  Placement p = PaintImage(grid, img, 0, 0, 6, 1, ColorMode::Truecolor);
  EXPECT_EQ(p.scale, 4.0);
  EXPECT_EQ(p.cols, 2);
  EXPECT_EQ(p.col, 2);  // centred in 6 columns
  EXPECT_EQ(grid.At(2, 0).fg, 0x7F007Fu);  // half red, half blue
  EXPECT_EQ(grid.At(2, 0).bg, 0x7F007Fu);
  EXPECT_EQ(grid.At(3, 0).fg, 0x000000u);
  EXPECT_EQ(grid.At(1, 0), Cell{});
}

TEST(PaintImage, NoColourMeansBlocksByBrightness) {
  Image img{2, 2, {0xFF0000, 0x000000,   // red counts as lit on the red sign
                   0xC0C0C0, 0x808080}}; // silver lit, grey dark
  CellGrid grid(2, 1);
  PaintImage(grid, img, 0, 0, 2, 1, ColorMode::Mono);
  EXPECT_EQ(grid.At(0, 0).glyph, "\xE2\x96\x88");  // both halves lit
  EXPECT_EQ(grid.At(1, 0).glyph, " ");
}

TEST(TerminalRenderer, SendsOnlyChangedCellsAndColoursThatChange) {
  CellGrid grid(20, 4);
  PaintImage(grid, Gradient(12, 8), 0, 0, 20, 4, ColorMode::Truecolor);
  grid.Text(0, 3, "status", 0xFFFFFF, 0x000080);
  TerminalRenderer r(ColorMode::Truecolor);
  const std::string first = r.Render(grid);
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(first.find("38;2;"), std::string::npos);

  EXPECT_EQ(r.Render(grid), "") << "an identical frame must send nothing";

  // Two neighbouring cells change to the same colours: one cursor move, one
  // colour sequence, two glyphs.
  CellGrid next = grid;
  next.Text(10, 1, "AB", 0x112233, 0x445566);
  const std::string diff = r.Render(next);
  EXPECT_EQ(diff, "\x1b[2;11H\x1b[38;2;17;34;51;48;2;68;85;102mAB");

  // Only the foreground differs from the colours in force: only it is sent.
  CellGrid third = next;
  third.Text(12, 1, "C", 0x010203, 0x445566);
  EXPECT_EQ(r.Render(third), "\x1b[38;2;1;2;3mC");

  r.Invalidate();  // a resize: everything again
  EXPECT_NE(r.Render(third).find("\x1b[2J"), std::string::npos);
}

TEST(TerminalRenderer, PaletteAndMonochromeModes) {
  CellGrid grid(4, 1);
  grid.Text(0, 0, "ab", 0xFF0000, 0x000000);
  grid.Text(2, 0, "cd", 0xFFFFFF, 0x000000, kReverse);
  TerminalRenderer palette(ColorMode::Ansi256);
  const std::string p = palette.Render(grid);
  EXPECT_NE(p.find("38;5;196"), std::string::npos) << "pure red is 196 in the 256-colour cube";
  EXPECT_EQ(p.find("38;2;"), std::string::npos);

  TerminalRenderer mono(ColorMode::Mono);
  const std::string m = mono.Render(grid);
  EXPECT_EQ(m.find("38;"), std::string::npos) << "no colour under NO_COLOR";
  EXPECT_NE(m.find("\x1b[0;7m"), std::string::npos) << "reverse video still marks a cell";
  EXPECT_EQ(Count(m, "\x1b[0;7m"), 1u);  // the reversed 'cd'
  EXPECT_EQ(Count(m, "\x1b[0m"), 2u);    // the clear, and 'ab'
}

TEST(CellGrid, TextIsClippedAndControlCharactersAreDefused) {
  CellGrid grid(3, 1);
  EXPECT_EQ(grid.Text(1, 0, "x\x1b" "yz", 0, 0), 5);
  EXPECT_EQ(grid.At(1, 0).glyph, "x");
  EXPECT_EQ(grid.At(2, 0).glyph, "?");  // an escape would be a terminal command
  grid.Text(-1, 5, "outside", 0, 0);     // nowhere: no write out of bounds
}

TEST(Ansi256, Greys) {
  EXPECT_EQ(Ansi256(0x000000), 16);
  EXPECT_EQ(Ansi256(0xFFFFFF), 231);
  EXPECT_EQ(Ansi256(0x808080), 244);
}

}  // namespace
}  // namespace vk::app

// ---- Dialogs in cells -------------------------------------------------------

#include "vantik/display/dialog_cells.h"

namespace vk::app {
namespace {

std::string RowText(const CellGrid& g, int row) {
  std::string s;
  for (int c = 0; c < g.cols(); ++c) s += g.At(c, row).glyph;
  return s;
}

// The column where `text` starts in a row (cells hold one character each),
// or -1.
int FindCol(const CellGrid& g, int row, const std::string& text) {
  for (int c = 0; c + static_cast<int>(text.size()) <= g.cols(); ++c) {
    bool match = true;
    for (size_t i = 0; i < text.size() && match; ++i) match = g.At(c + static_cast<int>(i), row).glyph == std::string(1, text[i]);
    if (match) return c;
  }
  return -1;
}

platform::WindowView AboutLikeDialog() {
  platform::WindowView dlg;
  dlg.isDialog = true;
  dlg.style = WS_VISIBLE | WS_POPUP | WS_CAPTION;
  dlg.text = "About Lumaro...";
  dlg.dialogUnits = {18, 18, 18 + 203, 18 + 194};
  platform::WindowView ok;
  ok.className = "Button";
  ok.text = "&OK";
  ok.style = WS_VISIBLE | WS_CHILD;
  ok.dialogUnits = {72, 172, 72 + 68, 172 + 14};
  ok.focused = true;
  platform::WindowView name;
  name.className = "Static";
  name.text = "Lumaro";
  name.style = WS_VISIBLE | WS_CHILD | SS_CENTER;
  name.dialogUnits = {82, 9, 82 + 42, 9 + 8};
  platform::WindowView hidden = name;
  hidden.text = "HIDDEN";
  hidden.style = WS_CHILD;
  dlg.children = {ok, name, hidden};
  return dlg;
}

TEST(DialogCells, FourByEightDialogUnitsACell) {
  const platform::WindowView dlg = AboutLikeDialog();
  const CellRect size = DialogCellSize(dlg);
  EXPECT_EQ(size.cols, 51 + 2);  // 203 units wide, frame on both sides
  EXPECT_EQ(size.rows, 25 + 2);  // 194 units high, title bar and bottom frame
  CellGrid grid(60, 30);
  DrawDialogCells(grid, dlg, 2, 1, ColorMode::Truecolor);
  EXPECT_NE(RowText(grid, 1).find("About Lumaro..."), std::string::npos);
  // "Lumaro": 42 units = 11 cells from unit 82 (cell 20) of the client area,
  // which starts one cell in from the frame, centred.
  EXPECT_EQ(FindCol(grid, 2 + 9 / 8, "Lumaro"), 2 + 1 + 20 + (11 - 6) / 2);
  // The button: "[ OK ]", the mnemonic underlined, focused in reverse video.
  const int buttonRow = 2 + 172 / 8;
  const int at = FindCol(grid, buttonRow, "[ OK ]");
  ASSERT_GE(at, 0) << RowText(grid, buttonRow);
  const Cell& o = grid.At(at + 2, buttonRow);
  EXPECT_EQ(o.glyph, "O");
  EXPECT_TRUE(o.attrs & kUnderline);
  EXPECT_TRUE(o.attrs & kReverse);
  EXPECT_FALSE(grid.At(at + 3, buttonRow).attrs & kUnderline);
  for (int r = 0; r < grid.rows(); ++r) EXPECT_EQ(RowText(grid, r).find("HIDDEN"), std::string::npos);
}

TEST(DialogCells, LargerThanTheTerminalIsClipped) {
  CellGrid grid(10, 4);
  DrawDialogCells(grid, AboutLikeDialog(), 5, 2, ColorMode::Mono);  // must not write outside
  EXPECT_EQ(grid.At(4, 2), Cell{});
}

TEST(DialogCells, Mnemonics) {
  int m = 0;
  EXPECT_EQ(StripMnemonic("&OK", &m), "OK");
  EXPECT_EQ(m, 0);
  EXPECT_EQ(StripMnemonic("Save && E&xit", &m), "Save & Exit");
  EXPECT_EQ(m, 8);
  EXPECT_EQ(StripMnemonic("trailing&", &m), "trailing&");
  EXPECT_EQ(m, -1);
}

}  // namespace
}  // namespace vk::app
