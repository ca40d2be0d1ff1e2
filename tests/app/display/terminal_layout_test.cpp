// The terminal's picture at small sizes: the About box fitted so every line
// stays whole, the LED rendering read back from a sign's picture, and the
// line editor's cursor.
#include <gtest/gtest.h>

#include "vantik/display/dialog_cells.h"
#include "vantik/display/terminal_layout.h"

namespace vk::app {
namespace {

using platform::Image;
using platform::WindowView;

std::string RowText(const CellGrid& g, int row) {
  std::string s;
  for (int c = 0; c < g.cols(); ++c) s += g.At(c, row).glyph;
  return s;
}

// The row that shows `text` whole, or -1.
int RowOf(const CellGrid& g, const std::string& text) {
  for (int r = 0; r < g.rows(); ++r)
    if (RowText(g, r).find(text) != std::string::npos) return r;
  return -1;
}

WindowView Item(const char* cls, const char* text, DWORD style, RECT du) {
  WindowView v;
  v.className = cls;
  v.text = text;
  v.style = WS_VISIBLE | WS_CHILD | style;
  v.dialogUnits = du;
  return v;
}

// The About box as the platform describes it: its template in dialog units.
WindowView AboutBox() {
  WindowView dlg;
  dlg.isDialog = true;
  dlg.style = WS_VISIBLE | WS_POPUP | WS_CAPTION;
  dlg.text = "About Lumaro...";
  dlg.dialogUnits = {18, 18, 18 + 203, 18 + 194};
  WindowView ok = Item("Button", "&OK", 0, {72, 172, 72 + 68, 172 + 14});
  ok.focused = true;
  dlg.children = {ok,
                  Item("Static", "ABOUT", SS_ICON, {4, 4, 4 + 18, 4 + 20}),
                  Item("Static", "Version 1.0a", SS_CENTER, {56, 27, 56 + 88, 27 + 8}),
                  Item("Static", "Lumaro", SS_CENTER, {82, 9, 82 + 42, 9 + 8}),
                  Item("Static", "for Visual Basic 3.0", SS_CENTER, {70, 18, 70 + 65, 18 + 8})};
  return dlg;
}

TEST(TerminalLayout, TheAboutBoxKeepsEveryLineWholeInFortyByTen) {
  const std::vector<WindowView> screen = {AboutBox()};
  const Image form{300, 120, std::vector<uint32_t>(300 * 120, 0x808080)};
  TerminalScene scene;
  scene.form = &form;
  scene.screen = &screen;
  scene.status.text = "HELLO | Len 30 | 5.0/s";
  scene.hint.text = "c caption a about q quit";
  struct Size {
    int cols, rows;
  } sizes[] = {{40, 10}, {80, 24}, {30, 9}};
  for (const Size& size : sizes) {
    const CellGrid grid = ComposeTerminal(size.cols, size.rows, ColorMode::Truecolor, scene);
    const int title = RowOf(grid, "About Lumaro...");
    const int name = RowOf(grid, " Lumaro ");  // not the title's "Lumaro..."
    const int host = RowOf(grid, "for Visual Basic 3.0");
    const int version = RowOf(grid, "Version 1.0a");
    const int ok = RowOf(grid, "[ OK ]");
    std::string all;
    for (int r = 0; r < grid.rows(); ++r) all += RowText(grid, r) + "\n";
    // In the template's order, each on a row of its own, above the status.
    EXPECT_GE(title, 0) << all;
    EXPECT_GT(name, title) << all;
    EXPECT_GT(host, name) << all;
    EXPECT_GT(version, host) << all;
    EXPECT_GT(ok, version) << all;
    EXPECT_LT(ok, size.rows - 2) << all;
    EXPECT_EQ(RowOf(grid, "HELLO | Len 30 | 5.0/s"), size.rows - 2) << all;
  }
}

TEST(TerminalLayout, EverySizeDrawsInsideTheGrid) {
  // Down to a single cell: whatever does not fit is left out, nothing is
  // written outside the grid (the sanitizer build watches).
  const std::vector<WindowView> screen = {AboutBox()};
  const Image form{300, 120, std::vector<uint32_t>(300 * 120, 0x808080)};
  const Image icons{640, 480, std::vector<uint32_t>(640 * 480, 0xC0C0C0)};
  LedSign leds;
  leds.cols = 30;
  leds.rows = 7;
  leds.lit.assign(30 * 7, 1);
  TerminalScene scene;
  scene.screen = &screen;
  scene.screenImage = &icons;
  scene.status.text = "Caption: HELLO";
  scene.hint = {"Caption: HELLO", 14};
  for (int cols = 0; cols <= 60; cols += 3)
    for (int rows = 0; rows <= 30; ++rows) {
      scene.form = &form;
      scene.leds = rows % 2 ? &leds : nullptr;
      const CellGrid grid = ComposeTerminal(cols, rows, ColorMode::Mono, scene);
      EXPECT_EQ(grid.cols(), cols);
      EXPECT_EQ(grid.rows(), rows);
    }
}

TEST(TerminalLayout, ANarrowBoxKeepsItsTextsInsideTheFrame) {
  const WindowView dlg = AboutBox();
  CellGrid grid(24, 40);
  const CellRect size = DialogCellSizeWithin(dlg, 24, 40);
  EXPECT_EQ(size.cols, 24);
  DrawDialogCells(grid, dlg, 0, 0, ColorMode::Truecolor, nullptr, 40, 24);
  const int row = RowOf(grid, "for Visual Basic 3.0");
  ASSERT_GE(row, 0);
  const std::string text = RowText(grid, row);
  EXPECT_EQ(text.rfind("\xE2\x94\x82", 0), 0u) << "the left frame was overwritten: " << text;
  EXPECT_EQ(text.substr(text.size() - 3), "\xE2\x94\x82") << "the right frame was overwritten: " << text;
}

TEST(TerminalLayout, TheEditorsCursorIsInReverseVideo) {
  TerminalScene scene;
  scene.hint = {"Caption: HI", 10};
  const CellGrid grid = ComposeTerminal(20, 4, ColorMode::Truecolor, scene);
  EXPECT_EQ(grid.At(1 + 10, 3).glyph, "I");
  EXPECT_TRUE(grid.At(1 + 10, 3).attrs & kReverse);
  EXPECT_FALSE(grid.At(1 + 9, 3).attrs & kReverse);
}

// A name offered selected shows in reverse video, the prompt before it not.
TEST(TerminalLayout, ASelectedTextIsInReverseVideo) {
  TerminalScene scene;
  scene.hint = {"Save as: a.frm", 14, 9, 14};
  const CellGrid grid = ComposeTerminal(30, 4, ColorMode::Truecolor, scene);
  for (int x = 1 + 9; x < 1 + 14; ++x) EXPECT_TRUE(grid.At(x, 3).attrs & kReverse) << x;
  EXPECT_FALSE(grid.At(1 + 8, 3).attrs & kReverse);
  EXPECT_EQ(grid.At(1 + 9, 3).glyph, "a");
}

// ---- LEDs -------------------------------------------------------------------

constexpr uint32_t R = 0xFF0000, W = 0xFFFFFF, D = 0x800000, K = 0x000000;
// Pictures of one pitch (3 x 2): a lit LED red with a white spot, a dark one
// dark red, both over a black bottom row.
const Image kLit{3, 2, {R, R, W, K, K, K}};
const Image kDark{3, 2, {D, D, K, K, K, K}};

// A sign of 3 x 3 LEDs drawn from the pictures; no symmetry, so a swapped
// row or column shows.
//   1 0 1
//   1 1 0
//   0 0 1
const std::vector<int> kPattern = {1, 0, 1, 1, 1, 0, 0, 0, 1};
Image Sign() {
  Image sign{9, 6, std::vector<uint32_t>(54)};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const Image& led = kPattern[static_cast<size_t>(r * 3 + c)] ? kLit : kDark;
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) sign.pixels[static_cast<size_t>((r * 2 + y) * 9 + c * 3 + x)] = led.At(x, y);
    }
  return sign;
}

TEST(Leds, AreReadBackFromTheSignsPicture) {
  EXPECT_EQ(LedColour(kLit), R) << "the most common colour off the margin";
  EXPECT_EQ(LedColour(kDark), D);
  const LedSign leds = ReadLeds(Sign(), kLit, kDark);
  ASSERT_EQ(leds.cols, 3);
  ASSERT_EQ(leds.rows, 3);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(leds.lit[static_cast<size_t>(i)], kPattern[static_cast<size_t>(i)]) << i;
  // A partial LED at the edge is left out, never read past the picture.
  Image cut = Sign();
  cut.width = 8;
  cut.pixels.resize(48);
  EXPECT_EQ(ReadLeds(cut, kLit, kDark).cols, 2);
}

TEST(Leds, OneLedAHalfCellInTheLooksColours) {
  const LedSign leds = ReadLeds(Sign(), kLit, kDark);
  CellGrid grid(5, 3);
  const Placement p = PaintLeds(grid, leds, 0, 0, 5, 3, ColorMode::Truecolor);
  EXPECT_EQ(p.cols, 3);
  EXPECT_EQ(p.rows, 2);
  EXPECT_EQ(p.col, 1);  // centred
  const Cell& a = grid.At(1, 0);  // LEDs (0,0) lit over (0,1) lit
  EXPECT_EQ(a.fg, R);
  EXPECT_EQ(a.bg, R);
  const Cell& b = grid.At(2, 0);  // (1,0) dark over (1,1) lit
  EXPECT_EQ(b.fg, D);
  EXPECT_EQ(b.bg, R);
  const Cell& c = grid.At(3, 1);  // (2,2) lit, nothing below
  EXPECT_EQ(c.fg, R);
  EXPECT_EQ(c.bg, 0u);
}

TEST(Leds, UnderNoColourLitLedsAreSolidBlocks) {
  // A vertical stroke of five lit LEDs in a seven-high sign, as a letter's
  // stem: it must show as one unbroken bar.
  LedSign leds;
  leds.cols = 1;
  leds.rows = 7;
  leds.lit = {0, 1, 1, 1, 1, 1, 0};
  CellGrid grid(1, 4);
  PaintLeds(grid, leds, 0, 0, 1, 4, ColorMode::Mono);
  EXPECT_EQ(grid.At(0, 0).glyph, "\xE2\x96\x84");  // ▄
  EXPECT_EQ(grid.At(0, 1).glyph, "\xE2\x96\x88");  // █
  EXPECT_EQ(grid.At(0, 2).glyph, "\xE2\x96\x88");
  EXPECT_EQ(grid.At(0, 3).glyph, " ");
}

TEST(Leds, AreWhatTheTerminalShowsWhenTheFormIsTooLargeForPixels) {
  const Image form{100, 40, std::vector<uint32_t>(4000)};
  EXPECT_TRUE(FitsAsPixels(form, 100, 22));  // 20 picture rows, 40 pixels
  EXPECT_FALSE(FitsAsPixels(form, 99, 22));
  EXPECT_FALSE(FitsAsPixels(form, 100, 21));
}

}  // namespace
}  // namespace vk::app
