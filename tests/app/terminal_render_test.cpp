// The terminal picture: half blocks from pixels, scaling to fit, and the
// renderer that sends only what changed.
#include <gtest/gtest.h>

#include "cells.h"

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
