// Dialogs in cells. Texts come from the platform in Windows-1252 and go to
// the terminal as UTF-8. Everything is clipped to the grid, so a dialog
// larger than the terminal shows what fits.
#include "vantik/display/dialog_cells.h"

#include <algorithm>
#include <cctype>

#include "vantik/cli.hpp"

namespace vk::app {
namespace {

constexpr uint32_t kFace = 0xC0C0C0;
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kTitle = 0x000080;
constexpr uint32_t kTitleText = 0xFFFFFF;

int CellsFor(int units, int perCell) { return std::max(1, (units + perCell - 1) / perCell); }

bool IsClass(const std::string& name, const char* want) { return EqualsNoCase(name, want); }

// UTF-8 length in characters.
int Chars(const std::string& utf8) {
  int n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string StripMnemonic(const std::string& text, int* mnemonic) {
  std::string out;
  *mnemonic = -1;
  for (size_t i = 0; i < text.size(); ++i) {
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
  return {0, 0, CellsFor(du.right - du.left, 4) + 2, CellsFor(du.bottom - du.top, 8) + 2};
}

namespace {

bool IsIcon(const platform::WindowView& item) {
  return IsClass(item.className, "static") && (item.style & 0x0F) == SS_ICON;
}

// The template rows of an item's client area: [first, end).
std::pair<int, int> RowsOf(const platform::WindowView& item) {
  const int first = item.dialogUnits.top / 8;
  return {first, std::max(first + 1, static_cast<int>(item.dialogUnits.bottom / 8))};
}

// Which template rows of the client area stay when it must fit in `room`
// rows: first rows that hold nothing, from the longest gaps, then rows that
// hold only icons or the lower rows of a tall item. The first row of every
// text and button stays, so what is left over is cut at the bottom.
std::vector<bool> KeptRows(const platform::WindowView& dialog, int natural, int room) {
  std::vector<int> weight(static_cast<size_t>(natural), 0);  // 0 empty, 1 soft, 2 a text's own row
  for (const platform::WindowView& item : dialog.children) {
    if (!(item.style & WS_VISIBLE)) continue;
    const auto [first, end] = RowsOf(item);
    for (int r = std::max(0, first); r < std::min(end, natural); ++r) {
      const int w = !IsIcon(item) && r == first ? 2 : 1;
      weight[static_cast<size_t>(r)] = std::max(weight[static_cast<size_t>(r)], w);
    }
  }
  std::vector<bool> kept(static_cast<size_t>(natural), true);
  int count = natural;
  for (int level = 0; level < 2 && count > room; ++level) {
    while (count > room) {
      // The longest run of kept rows of this weight loses one row.
      int bestStart = -1, bestLength = 0;
      for (int r = 0; r < natural;) {
        if (!kept[static_cast<size_t>(r)] || weight[static_cast<size_t>(r)] != level) {
          ++r;
          continue;
        }
        int end = r;
        while (end < natural && (!kept[static_cast<size_t>(end)] || weight[static_cast<size_t>(end)] == level)) ++end;
        int length = 0;
        for (int k = r; k < end; ++k) length += kept[static_cast<size_t>(k)];
        if (length > bestLength) bestStart = r, bestLength = length;
        r = end;
      }
      if (bestStart < 0) break;
      int k = bestStart;
      while (!kept[static_cast<size_t>(k)]) ++k;
      kept[static_cast<size_t>(k)] = false;
      --count;
    }
  }
  return kept;
}

}  // namespace

CellRect DialogCellSizeWithin(const platform::WindowView& dialog, int maxCols, int maxRows) {
  CellRect size = DialogCellSize(dialog);
  if (size.cols > maxCols) size.cols = std::max(3, maxCols);
  if (size.rows > maxRows && maxRows >= 3) {
    const std::vector<bool> kept = KeptRows(dialog, size.rows - 2, maxRows - 2);
    size.rows = 2 + static_cast<int>(std::count(kept.begin(), kept.end(), true));
    size.rows = std::min(size.rows, maxRows);
  }
  return size;
}

void DrawDialogCells(CellGrid& grid, const platform::WindowView& dialog, int col, int row, ColorMode mode,
                     const platform::Image* screen, int maxRows, int maxCols) {
  const CellRect natural = DialogCellSize(dialog);
  const CellRect size = DialogCellSizeWithin(dialog, maxCols, maxRows);
  const int clientRows = natural.rows - 2, clientCols = natural.cols - 2;
  const int shownCols = size.cols - 2;
  // Template row r lands on client row rowOf[r]; a row taken out lands
  // where the next kept one does.
  const std::vector<bool> kept = KeptRows(dialog, clientRows, size.rows - 2);
  std::vector<int> rowOf(static_cast<size_t>(clientRows) + 1, 0);
  for (int r = 0; r < clientRows; ++r) rowOf[static_cast<size_t>(r) + 1] = rowOf[static_cast<size_t>(r)] + kept[static_cast<size_t>(r)];
  const auto mapRow = [&](int r) { return rowOf[static_cast<size_t>(std::clamp(r, 0, clientRows))]; };
  const auto mapCol = [&](int c) { return clientCols <= shownCols ? c : c * shownCols / std::max(1, clientCols); };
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
  const std::string caption = ShortenAtWord(Cp1252ToUtf8(dialog.text), size.cols);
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

  // Items, in the client area below the title bar. A text starts where its
  // item puts it but moves left to stay whole inside the box.
  const int clientCol = col + 1, clientRow = row + 1;
  const int lastRow = row + size.rows - 2;
  const auto inside = [&](int at, int width) {
    return std::max(clientCol, std::min(at, clientCol + shownCols - width));
  };
  for (const platform::WindowView& item : dialog.children) {
    if (!(item.style & WS_VISIBLE)) continue;
    const RECT& du = item.dialogUnits;
    const auto [firstRow, endRow] = RowsOf(item);
    const int itemCol = clientCol + mapCol(du.left / 4);
    const int itemRow = clientRow + mapRow(firstRow);
    const int itemCols = std::max(1, mapCol(du.left / 4 + CellsFor(du.right - du.left, 4)) - mapCol(du.left / 4));
    const int itemRows = std::max(1, mapRow(endRow) - mapRow(firstRow));
    if (itemRow > lastRow) continue;  // cut at the bottom: nothing left to take out
    int mnemonic = -1;
    const std::string label = Cp1252ToUtf8(StripMnemonic(item.text, &mnemonic));
    if (IsClass(item.className, "button")) {
      const std::string shown = "[ " + label + " ]";
      const int width = Chars(shown);
      const int at = inside(itemCol + std::max(0, (itemCols - width) / 2), width);
      const int textRow = itemRow + (itemRows - 1) / 2;
      const uint8_t attrs = item.focused ? static_cast<uint8_t>(kReverse | kBold) : 0;
      int c = grid.Text(at, textRow, "[ ", kText, kFace, attrs);
      int index = 0;
      for (size_t i = 0; i < label.size();) {
        char32_t cp = 0;
        size_t n = DecodeUtf8(std::string_view(label).substr(i), &cp);
        if (n == 0) n = label.size() - i;
        const uint8_t a = index == mnemonic ? static_cast<uint8_t>(attrs | kUnderline) : attrs;
        c = grid.Text(c, textRow, label.substr(i, n), kText, kFace, a);
        i += n;
        ++index;
      }
      grid.Text(c, textRow, " ]", kText, kFace, attrs);
    } else if (IsIcon(item)) {
      // An icon that lost rows would be a smudge beside the texts: left out.
      if (itemRows < std::min(endRow, clientRows) - firstRow || !screen || screen->width <= 0) continue;
      const RECT& r = item.clientRect;
      const int w = std::clamp<int>(r.right - r.left, 0, screen->width);
      const int h = std::clamp<int>(r.bottom - r.top, 0, screen->height);
      platform::Image icon{w, h, {}};
      for (int y = r.top; y < r.top + h; ++y)
        for (int x = r.left; x < r.left + w; ++x)
          icon.pixels.push_back(x >= 0 && y >= 0 && x < screen->width && y < screen->height ? screen->At(x, y) : kFace);
      PaintImage(grid, icon, itemCol, itemRow, itemCols, itemRows, mode);
    } else {
      const int width = Chars(label);
      int at = itemCol;
      if (IsClass(item.className, "static") && (item.style & 0x0F) == SS_CENTER) at = itemCol + (itemCols - width) / 2;
      if (IsClass(item.className, "static") && (item.style & 0x0F) == SS_RIGHT) at = itemCol + itemCols - width;
      grid.Text(inside(at, width), itemRow, label, kText, kFace);
    }
  }
}

}  // namespace vk::app
