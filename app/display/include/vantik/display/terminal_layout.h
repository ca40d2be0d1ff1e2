// terminal_layout.h: what the terminal display shows, laid out in cells: the
// sign (as the form's pixels, or one LED a half cell), any open dialog, and
// the two status lines.
//
// The LED rendering reads the sign back out of its picture: each LED pitch
// of the picture is compared with the look's lit and dark pictures, and the
// cell half shows the colour of the nearer one. So a small LED look, an odd
// Length or a terminal too small for the form's pixels still shows every LED
// as it is, where scaling the pixels would alias them.
//
// Errors: none. A picture whose size is no whole number of LEDs has its
// partial LEDs left out; an empty one shows nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "vantik/display/cells.h"
#include "vantik/cli.hpp"
#include "vantik/platform.hpp"

namespace vk::app {

// The sign as LEDs: which are lit, and the colours of a lit and a dark one.
struct LedSign {
  int cols = 0;
  int rows = 0;
  std::vector<uint8_t> lit;  // cols x rows, row by row: 1 lit, 0 dark
  uint32_t litColour = 0xC0C0C0;
  uint32_t darkColour = 0x000000;
  [[nodiscard]] bool At(int col, int row) const { return lit[static_cast<size_t>(row) * cols + col] != 0; }
};

// The colour an LED picture stands for: its most common colour apart from
// the margin colour (that of its bottom row), which every picture shares
// with its neighbours; the margin colour when there is no other.
[[nodiscard]] uint32_t LedColour(const platform::Image& picture);

// Reads the LEDs out of `sign`, a picture drawn with the pictures `lit` and
// `dark` (which must have the same size: the pitch).
[[nodiscard]] LedSign ReadLeds(const platform::Image& sign, const platform::Image& lit, const platform::Image& dark);

// Paints the LEDs as half blocks, one LED a half cell, centred in the area
// (col, row, maxCols x maxRows); a sign wider than the area shows its left
// part. Under Mono a lit LED is a filled half and a dark one is blank, so a
// letter's strokes touch.
Placement PaintLeds(CellGrid& grid, const LedSign& leds, int col, int row, int maxCols, int maxRows, ColorMode mode);

// The rows of a terminal of `rows` lines that the picture may use.
[[nodiscard]] int PictureRows(int rows);

// Whether `form` fits the terminal's picture area one pixel a half cell.
[[nodiscard]] bool FitsAsPixels(const platform::Image& form, int cols, int rows);

struct TerminalScene {
  const platform::Image* form = nullptr;  // the form's picture (pixels)
  const LedSign* leds = nullptr;          // when set, the sign as LEDs instead
  const std::vector<platform::WindowView>* screen = nullptr;  // for open dialogs
  const platform::Image* screenImage = nullptr;               // icons of dialogs
  StatusText status;
  StatusText hint;  // its cursor (if any) shows in reverse video
};

// The whole terminal picture: the sign, dialogs over it (fitted to the
// terminal), the status lines below.
CellGrid ComposeTerminal(int cols, int rows, ColorMode mode, const TerminalScene& scene);

}  // namespace vk::app
