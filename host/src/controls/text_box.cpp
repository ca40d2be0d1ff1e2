// text_box.cpp: the TextBox: one line, or MultiLine with its ScrollBars,
// in a sunken white box; focused, it shows a caret that the keys and a
// click move, and takes what is typed (edit_text.h). What is typed lives in the window's text only: the Text row keeps
// what the file says, and is what a save writes.
#include <algorithm>

#include "common_properties.h"
#include "control_view.h"
#include "edit_text.h"
#include "scroll_painter.h"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

// The window's extra bytes: the caret, the scroll across and the first line
// shown (edit_text.h), and whether the text was taken from the Text row yet.
constexpr EditWords kWords{0, 2, 4};
constexpr int16_t kFlagsWord = 6;
constexpr int16_t kExtraBytes = 8;
constexpr WORD kTextRead = 0x0001;
constexpr size_t kMaxText = 511;  // what a window's text holds here
constexpr int kBar = 16;          // a scroll bar's thickness

constexpr const char* kScrollBarsTexts[] = {"0 - None", "1 - Horizontal", "2 - Vertical", "3 - Both"};

constexpr PropertyDef kRows[] = {
    VK_CONTROL_ROWS, kText, kTabIndex, kTabStop, kWindowBackColor, kWindowForeColor, VK_FONT_ROWS,
    kAlignment,      kBorderStyleFixed,
    {"MultiLine", Kind::Boolean, "0"},
    {"ScrollBars", Kind::Enum, "0", kScrollBarsTexts},
    {"MaxLength", Kind::Long, "0"},
    {"PasswordChar", Kind::Text, ""},
};

// The box's parts: its border, the scroll bars a multi-line box shows, and
// the text inside them.
struct Parts {
  RECT box{};
  LONG bars = 0;  // 1 across, 2 down
  RECT across{}, down{};
  EditLook look;
};

Parts PartsOf(HWND hwnd, const ControlView& v) {
  Parts parts;
  GetClientRect(hwnd, &parts.box);
  RECT box = parts.box;
  if (v.Number("BorderStyle") == 1) box = RECT{static_cast<int16_t>(box.left + 2), static_cast<int16_t>(box.top + 2),
                                                static_cast<int16_t>(std::max(box.left + 2, box.right - 2)),
                                                static_cast<int16_t>(std::max(box.top + 2, box.bottom - 2))};
  const bool multi = v.Bool("MultiLine");
  parts.bars = multi ? v.Number("ScrollBars") : 0;
  if (parts.bars & 2) {
    parts.down = RECT{static_cast<int16_t>(box.right - kBar), box.top, box.right,
                      static_cast<int16_t>(box.bottom - ((parts.bars & 1) ? kBar : 0))};
    box.right = parts.down.left;
  }
  if (parts.bars & 1) {
    parts.across = RECT{box.left, static_cast<int16_t>(box.bottom - kBar), box.right, box.bottom};
    box.bottom = parts.across.top;
  }
  EditLook& look = parts.look;
  look.font = v.Font();
  look.inside = RECT{static_cast<int16_t>(box.left + 2), static_cast<int16_t>(box.top + 1),
                     static_cast<int16_t>(box.right - 2), box.bottom};
  look.multiLine = multi;
  // A box that scrolls across breaks its lines only where the text does.
  look.wrap = multi && !(parts.bars & 1);
  if (const std::string mask = v.Text("PasswordChar"); !mask.empty() && !multi) look.mask = mask[0];
  const LONG max = v.Number("MaxLength");
  look.limit = max > 0 ? std::min<size_t>(static_cast<size_t>(max), kMaxText) : kMaxText;
  look.align = static_cast<HAlign>(v.Number("Alignment"));
  return parts;
}

EditLook LookOf(HWND hwnd) { return PartsOf(hwnd, ControlView(hwnd)).look; }

// The scroll bars, their thumbs where the text is scrolled to (none while
// it all fits).
ScrollLayout DownBar(HWND hwnd, const Parts& parts) {
  return LayOutScrollBar(parts.down, true, 0, EditRangeOf(hwnd, parts.look).maxTop, GetWindowWord(hwnd, kWords.topLine));
}
ScrollLayout AcrossBar(HWND hwnd, const Parts& parts) {
  return LayOutScrollBar(parts.across, false, 0, EditRangeOf(hwnd, parts.look).maxX,
                         static_cast<int16_t>(GetWindowWord(hwnd, kWords.scrollX)));
}

bool In(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A click on a scroll bar scrolls the text: a line (or 8 pixels) at an
// arrow, a box's height (or width) beside the thumb. False for a click
// elsewhere.
bool ClickBar(HWND hwnd, const Parts& parts, int x, int y) {
  const bool down = (parts.bars & 2) && In(parts.down, x, y), across = (parts.bars & 1) && In(parts.across, x, y);
  if (!down && !across) return false;
  const int page = down ? EditRangeOf(hwnd, parts.look).visible : parts.look.inside.right - parts.look.inside.left;
  int step = 0;
  switch (HitScrollBar(down ? DownBar(hwnd, parts) : AcrossBar(hwnd, parts), x, y)) {
    case ScrollPart::LessArrow: step = down ? -1 : -8; break;
    case ScrollPart::MoreArrow: step = down ? 1 : 8; break;
    case ScrollPart::LessTrack: step = -page; break;
    case ScrollPart::MoreTrack: step = page; break;
    default: break;
  }
  ScrollEdit(hwnd, kWords, parts.look, down ? step : 0, down ? 0 : step);
  return true;
}

void PaintBox(HWND hwnd) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  const Parts parts = PartsOf(hwnd, v);
  st::Fill(p.dc(), parts.box, v.Colour("BackColor"));
  if (v.Number("BorderStyle") == 1) st::DrawEdge(p.dc(), parts.box, st::Edge::Sunken);
  if (parts.bars & 2) PaintScrollBar(p.dc(), DownBar(hwnd, parts), v.Enabled());
  if (parts.bars & 1) PaintScrollBar(p.dc(), AcrossBar(hwnd, parts), v.Enabled());
  const COLORREF ink = st::RoleColor(v.Enabled() ? st::Role::WindowText : st::Role::GreyText);
  PaintEditText(p.dc(), hwnd, kWords, parts.look, v.Enabled() ? v.Colour("ForeColor") : ink, ink,
                GetFocus() == hwnd);
}

// Whether Enter starts a new line here: in a multi-line box, unless the
// form has a Default button, which Enter presses (Ctrl+Enter then starts
// the line).
bool TakesEnter(HWND hwnd) {
  if (!ControlView(hwnd).Bool("MultiLine")) return false;
  return (GetKeyState(VK_CONTROL) & 0x8000) != 0 || !FormButton(hwnd, "Default");
}

LRESULT TextBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      PaintBox(hwnd);
      return 0;
    case VBM_PROPCHANGED: {
      // One line shows its end, with the caret there; many their start.
      const ControlView v(hwnd);
      if (v) FollowTextRow(hwnd, v, kWords, PartsOf(hwnd, v).look, wp, kFlagsWord, kTextRead, true, v.Bool("MultiLine"));
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_RETURN && TakesEnter(hwnd)) {
        EditNewLine(hwnd, kWords, LookOf(hwnd));
        return 0;
      }
      if (wp == VK_TAB || wp == VK_RETURN || wp == VK_ESCAPE) return DefaultProc(hwnd, msg, wp, lp);
      EditKey(hwnd, kWords, LookOf(hwnd), wp, (GetKeyState(VK_CONTROL) & 0x8000) != 0);
      return 0;
    case WM_LBUTTONDOWN: {
      DefaultProc(hwnd, msg, wp, lp);  // the focus
      const Parts parts = PartsOf(hwnd, ControlView(hwnd));
      const int x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
      if (GetFocus() == hwnd && !ClickBar(hwnd, parts, x, y)) EditClick(hwnd, kWords, parts.look, x, y);
      return 0;
    }
    default:
      if (EditMessage(hwnd, msg, wp, kWords, LookOf)) return 0;
      return DefaultProc(hwnd, msg, wp, lp);
  }
}

const ClassDef kTextBox{"TextBox", "Text", kRows, TextBoxProc, kExtraBytes, Drawn::Drawn, false, true, true};
const ClassRegistrar kRegistrar(kTextBox);

}  // namespace
}  // namespace vk::host::controls
