// dialog_cells.h: a dialog drawn in character cells for the terminal, laid
// out from its template in dialog units (one cell is 4 x 8 dialog units):
// a title bar with the caption, a frame, the static texts where the template
// puts them (left, centred or right), icons as small half-block pictures
// taken from the screen, and push buttons as [ OK ] with the mnemonic letter
// underlined and the focused one in reverse video.
//
// Errors: none. Everything is clipped to the grid, and an icon pixel outside
// the screen picture takes the dialog's face colour.
#pragma once

#include "cells.h"
#include "vantik/platform.hpp"

namespace vk::app {

struct CellRect {
  int col = 0, row = 0, cols = 0, rows = 0;
};

// The size in cells of a dialog's box, frame and title bar included.
CellRect DialogCellSize(const platform::WindowView& dialog);

// Draws `dialog` with its top-left corner at (col, row). `screen`, if given,
// is the screen picture that icons are taken from. A dialog taller than
// maxRows is drawn maxRows high, its items' rows moved closer together, so
// its button stays on the screen.
void DrawDialogCells(CellGrid& grid, const platform::WindowView& dialog, int col, int row, ColorMode mode,
                     const platform::Image* screen = nullptr, int maxRows = 1 << 14);

// A text with its '&' mnemonic marks removed ("&&" is one '&'); `mnemonic`
// gets the index of the marked character, or -1.
std::string StripMnemonic(const std::string& text, int* mnemonic);

}  // namespace vk::app
