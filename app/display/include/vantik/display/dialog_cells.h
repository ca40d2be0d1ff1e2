// dialog_cells.h: a dialog drawn in character cells for the terminal, laid
// out from its template in dialog units (one cell is 4 x 8 dialog units):
// a title bar with the caption, a frame, the static texts where the template
// puts them (left, centred or right), icons as small half-block pictures
// taken from the screen, and push buttons as [ OK ] with the mnemonic letter
// underlined and the focused one in reverse video. A terminal too small for
// the box gets it fitted, never cut through a line of text.
//
// Errors: none. Everything is clipped to the grid, and an icon pixel outside
// the screen picture takes the dialog's face colour.
#pragma once

#include "vantik/display/cells.h"
#include "vantik/platform.hpp"

namespace vk::app {

struct CellRect {
  int col = 0, row = 0, cols = 0, rows = 0;
};

// The size in cells of a dialog's box, frame and title bar included.
CellRect DialogCellSize(const platform::WindowView& dialog);

// Draws `dialog` with its top-left corner at (col, row). `screen`, if given,
// is the screen picture that icons are taken from. A dialog larger than
// maxCols x maxRows is drawn to fit: narrower, its items moved closer
// together and each text kept whole inside the box; lower, the empty rows
// between its items taken out first, then the rows that hold only icons, so
// every line of text and the buttons stay readable.
void DrawDialogCells(CellGrid& grid, const platform::WindowView& dialog, int col, int row, ColorMode mode,
                     const platform::Image* screen = nullptr, int maxRows = 1 << 14, int maxCols = 1 << 14);

// The size DrawDialogCells gives `dialog` within maxCols x maxRows.
CellRect DialogCellSizeWithin(const platform::WindowView& dialog, int maxCols, int maxRows);

// A text with its '&' mnemonic marks removed ("&&" is one '&'); `mnemonic`
// gets the index of the marked character, or -1.
std::string StripMnemonic(const std::string& text, int* mnemonic);

}  // namespace vk::app
