// Dialogs in cells. Texts come from the platform in Windows-1252 and go to
// the terminal as UTF-8. Everything is clipped to the grid, so a dialog
// larger than the terminal shows what fits.
#include "dialog_cells.h"

#include <algorithm>
#include <cctype>

#include "text1252.h"

namespace vk::app {
namespace {

// Paints a dialog into a CellGrid in layers: face, title row, frame, then the visible children,
// each layer overwriting the one before. Positions come from the template's dialog units, turned
// into cells by integer division, and rows are squeezed when the box must be lower than its
// template asks. Texts are converted to UTF-8 before they are measured, and widths are counted in
// characters, not bytes.
constexpr uint32_t kFace = 0xC0C0C0;
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kTitle = 0x000080;
constexpr uint32_t kTitleText = 0xFFFFFF;

// Rounds up so that a partly used cell counts: 50 units at 4 per cell give 53 / 4 = 13. An empty
// extent still gets one cell.
int CellsFor(int units, int perCell) { return std::max(1, (units + perCell - 1) / perCell); }

// Window class names ignore case, so "BUTTON" and "Button" both match; `want` itself must be lower
// case.
bool IsClass(const std::string& name, const char* want) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == want;
}

// UTF-8 length in characters.
int Chars(const std::string& utf8) {
  int n = 0;
  // Skips UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts once.
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string StripMnemonic(const std::string& text, int* mnemonic) {
  std::string out;
  *mnemonic = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skipping the mark lets the next character through: "E&xit" gives "Exit" with index 1, and
    // "&&" gives one '&' without a mnemonic. The first mark wins, and a lone '&' at the end stays
    // in the text.
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && *mnemonic < 0) *mnemonic = static_cast<int>(out.size());
    }
    out += text[i];
  }
  return out;
}

CellRect DialogCellSize(const platform::WindowView& dialog) {
  const RECT& du = dialog.dialogUnits;
  // The 2 extra columns are the frame's sides, the 2 extra rows the title bar and the bottom: 160
  // x 80 units give 42 x 12 cells.
  return {0, 0, CellsFor(du.right - du.left, 4) + 2, CellsFor(du.bottom - du.top, 8) + 2};
}

void DrawDialogCells(CellGrid& grid, const platform::WindowView& dialog, int col, int row, ColorMode mode,
                     const platform::Image* screen, int maxRows) {
  CellRect size = DialogCellSize(dialog);
  // Taken before the box is shrunk, because rowOf scales by the ratio of new to old height. With
  // 12 rows cut to 8, unit row 72 is row 9 of 10 and lands on 9 * 6 / 10 = 5, the last of the 6
  // left.
  const int clientRows = size.rows - 2;
  // A limit below 3 is ignored: title, bottom and one client row need that many.
  if (size.rows > maxRows && maxRows >= 3) size.rows = maxRows;
  // Row r of the template's client area lands on this row of the box's.
  const auto rowOf = [&](int unitRow) { return unitRow / 8 * (size.rows - 2) / std::max(1, clientRows); };
  const uint8_t titleAttrs = mode == ColorMode::Mono ? kReverse : kBold;
  Cell face;
  face.fg = kText;
  face.bg = kFace;
  grid.Fill(col, row, size.cols, size.rows, face);

  // Title bar: the caption centred on the top row.
  Cell title = face;
  title.bg = kTitle;
  title.fg = kTitleText;
  title.attrs = titleAttrs;
  grid.Fill(col, row, size.cols, 1, title);
  const std::string caption = Cp1252ToUtf8(dialog.text);
  const int captionCol = col + std::max(0, (size.cols - Chars(caption)) / 2);
  grid.Text(captionCol, row, caption, kTitleText, kTitle, titleAttrs);

  // Frame: sides and bottom.
  for (int y = row + 1; y < row + size.rows - 1; ++y) {
    grid.Text(col, y, "\xE2\x94\x82", kText, kFace);
    grid.Text(col + size.cols - 1, y, "\xE2\x94\x82", kText, kFace);
  }
  std::string bottom = "\xE2\x94\x94";
  for (int i = 0; i < size.cols - 2; ++i) bottom += "\xE2\x94\x80";
  bottom += "\xE2\x94\x98";
  grid.Text(col, row + size.rows - 1, bottom, kText, kFace);

  // Items, in the client area below the title bar.
  const int clientCol = col + 1, clientRow = row + 1;
  for (const platform::WindowView& item : dialog.children) {
    if (!(item.style & WS_VISIBLE)) continue;
    const RECT& du = item.dialogUnits;
    const int itemCol = clientCol + du.left / 4;
    const int itemRow = clientRow + rowOf(du.top);
    const int itemCols = CellsFor(du.right - du.left, 4);
    // Both edges go through rowOf, so heights shrink along with positions; squeezing to nothing
    // still leaves one row.
    const int itemRows = std::max(1, rowOf(du.bottom) - rowOf(du.top));
    int mnemonic = -1;
    const std::string label = Cp1252ToUtf8(StripMnemonic(item.text, &mnemonic));
    if (IsClass(item.className, "button")) {
      const std::string shown = "[ " + label + " ]";
      const int width = Chars(shown);
      const int at = itemCol + std::max(0, (itemCols - width) / 2);
      const int textRow = itemRow + (itemRows - 1) / 2;
      const uint8_t attrs = item.focused ? static_cast<uint8_t>(kReverse | kBold) : 0;
      int c = grid.Text(at, textRow, "[ ", kText, kFace, attrs);
      int index = 0;
      // Goes character by character so that only the mnemonic is underlined. StripMnemonic's byte
      // index fits here as a character index, since Windows-1252 has one byte per character.
      for (size_t i = 0; i < label.size();) {
        char32_t cp = 0;
        size_t n = DecodeUtf8(std::string_view(label).substr(i), &cp);
        // An undecodable rest is written in one piece; otherwise i would not advance and the loop
        // would not end.
        if (n == 0) n = label.size() - i;
        const uint8_t a = index == mnemonic ? static_cast<uint8_t>(attrs | kUnderline) : attrs;
        c = grid.Text(c, textRow, label.substr(i, n), kText, kFace, a);
        i += n;
        ++index;
      }
      grid.Text(c, textRow, " ]", kText, kFace, attrs);
    } else if (IsClass(item.className, "static") && (item.style & 0x0F) == SS_ICON) {
      if (screen && screen->width > 0) {
        const RECT& r = item.clientRect;
        const int w = std::clamp<int>(r.right - r.left, 0, screen->width);
        const int h = std::clamp<int>(r.bottom - r.top, 0, screen->height);
        platform::Image icon{w, h, {}};
        // Pixels off the screen are filled in, not skipped, because the icon must hold exactly w *
        // h of them.
        for (int y = r.top; y < r.top + h; ++y)
          for (int x = r.left; x < r.left + w; ++x)
            icon.pixels.push_back(x >= 0 && y >= 0 && x < screen->width && y < screen->height ? screen->At(x, y) : kFace);
        PaintImage(grid, icon, itemCol, itemRow, itemCols, itemRows, mode);
      }
    } else {
      const int width = Chars(label);
      int at = itemCol;
      if (IsClass(item.className, "static") && (item.style & 0x0F) == SS_CENTER) at = itemCol + (itemCols - width) / 2;
      if (IsClass(item.className, "static") && (item.style & 0x0F) == SS_RIGHT) at = itemCol + itemCols - width;
      // A centred or right-aligned text wider than its item gets a start left of it; this keeps it
      // off the frame's left side.
      grid.Text(std::max(clientCol, at), itemRow, label, kText, kFace);
    }
  }
}

}  // namespace vk::app
