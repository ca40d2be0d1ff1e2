// text_box.cpp: the TextBox: one line, or MultiLine with its ScrollBars,
// in a sunken white box; focused, it shows a caret and takes what is
// typed. What is typed lives in the window's text only: the Text row keeps
// what the file says, and is what a save writes.
#include <algorithm>

#include "common_properties.h"
#include "control_view.h"
#include "scroll_painter.h"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

// The window's extra bytes: the caret (a byte offset into the window's
// text) and whether the text was taken from the Text row yet.
constexpr int16_t kCaretWord = 0;
constexpr int16_t kFlagsWord = 2;
constexpr int16_t kExtraBytes = 4;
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

std::string TextOf(HWND hwnd) {
  char buf[kMaxText + 1];
  const int16_t n = GetWindowText(hwnd, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(std::max<int16_t>(n, 0)));
}

size_t Caret(HWND hwnd, const std::string& text) {
  return std::min<size_t>(GetWindowWord(hwnd, kCaretWord), text.size());
}

void SetText(HWND hwnd, const std::string& text, size_t caret) {
  SetWindowWord(hwnd, kCaretWord, static_cast<WORD>(caret));
  SetWindowText(hwnd, text.c_str());  // WM_SETTEXT repaints
}

void PaintBox(HWND hwnd) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  RECT box = p.rect();
  st::Fill(p.dc(), box, v.Colour("BackColor"));
  if (v.Number("BorderStyle") == 1) box = st::DrawEdge(p.dc(), box, st::Edge::Sunken);
  const bool multi = v.Bool("MultiLine");
  const LONG bars = multi ? v.Number("ScrollBars") : 0;
  if (bars & 2) {
    const RECT bar{static_cast<int16_t>(box.right - kBar), box.top, box.right,
                   static_cast<int16_t>(box.bottom - ((bars & 1) ? kBar : 0))};
    PaintScrollBar(p.dc(), LayOutScrollBar(bar, true, 0, 0, 0), v.Enabled());
    box.right = bar.left;
  }
  if (bars & 1) {
    const RECT bar{box.left, static_cast<int16_t>(box.bottom - kBar), box.right, box.bottom};
    PaintScrollBar(p.dc(), LayOutScrollBar(bar, false, 0, 0, 0), v.Enabled());
    box.bottom = bar.top;
  }
  const RECT inside{static_cast<int16_t>(box.left + 2), static_cast<int16_t>(box.top + 1),
                    static_cast<int16_t>(box.right - 2), box.bottom};
  std::string text = TextOf(hwnd);
  size_t caret = Caret(hwnd, text);
  if (const std::string mask = v.Text("PasswordChar"); !mask.empty()) text.assign(text.size(), mask[0]);
  const st::Font* font = v.Font();
  const COLORREF ink = st::RoleColor(v.Enabled() ? st::Role::WindowText : st::Role::GreyText);
  const COLORREF colour = v.Enabled() ? v.Colour("ForeColor") : ink;
  const int lineHeight = st::MetricsOf(font).height;
  const bool focused = GetFocus() == hwnd;
  if (!multi) {
    const int tw = st::TextWidth(font, text);
    const auto align = static_cast<HAlign>(v.Number("Alignment"));
    int x = inside.left;
    if (align == HAlign::Center) x = (inside.left + inside.right - tw) / 2;
    if (align == HAlign::Right) x = inside.right - tw;
    // The caret stays in view: a long text moves left under it.
    const int caretX = x + st::TextWidth(font, std::string_view(text).substr(0, caret));
    if (caretX >= inside.right) x -= caretX - inside.right + 1;
    st::DrawText(p.dc(), inside, font, x, inside.top, text, colour);
    if (focused) {
      const int cx = x + st::TextWidth(font, std::string_view(text).substr(0, caret));
      st::Fill(p.dc(), RECT{static_cast<int16_t>(cx), inside.top, static_cast<int16_t>(cx + 1),
                            static_cast<int16_t>(inside.top + lineHeight)},
               ink);
    }
    return;
  }
  const std::vector<std::string> lines = st::WrapText(font, text, inside.right - inside.left);
  int y = inside.top;
  for (const std::string& line : lines) {
    if (y >= inside.bottom) break;
    st::DrawText(p.dc(), inside, font, inside.left, y, line, colour);
    y += lineHeight;
  }
  if (focused && caret == text.size()) {
    // The caret at the end of the last line, where typing goes on.
    const int cx = inside.left + st::TextWidth(font, lines.empty() ? std::string() : lines.back());
    const int cy = inside.top + lineHeight * std::max<int>(0, static_cast<int>(lines.size()) - 1);
    st::Fill(p.dc(), RECT{static_cast<int16_t>(cx), static_cast<int16_t>(cy), static_cast<int16_t>(cx + 1),
                          static_cast<int16_t>(cy + lineHeight)},
             ink);
  }
}

void Type(HWND hwnd, char ch) {
  const ControlView v(hwnd);
  std::string text = TextOf(hwnd);
  size_t caret = Caret(hwnd, text);
  if (ch == '\b') {
    if (caret == 0) return;
    size_t from = caret - 1;
    if (from > 0 && text[from] == '\n' && text[from - 1] == '\r') --from;
    text.erase(from, caret - from);
    SetText(hwnd, text, from);
    return;
  }
  std::string add(1, ch);
  if (ch == '\r') {
    if (!v.Bool("MultiLine")) return;
    add = "\r\n";
  } else if (static_cast<unsigned char>(ch) < 0x20) {
    return;
  }
  const LONG max = v.Number("MaxLength");
  const size_t limit = max > 0 ? std::min<size_t>(static_cast<size_t>(max), kMaxText) : kMaxText;
  if (text.size() + add.size() > limit) return;
  text.insert(caret, add);
  SetText(hwnd, text, caret + add.size());
}

// Whether Enter starts a new line here: in a multi-line box, unless the
// form has a Default button, which Enter presses (Ctrl+Enter then starts
// the line).
bool TakesEnter(HWND hwnd) {
  if (!ControlView(hwnd).Bool("MultiLine")) return false;
  return (GetKeyState(VK_CONTROL) & 0x8000) != 0 || !FormButton(hwnd, "Default");
}

void MoveCaret(HWND hwnd, WPARAM key) {
  std::string text = TextOf(hwnd);
  size_t caret = Caret(hwnd, text);
  switch (key) {
    case VK_LEFT: caret = caret > 0 ? caret - 1 : 0; break;
    case VK_RIGHT: caret = std::min(text.size(), caret + 1); break;
    case VK_HOME: caret = 0; break;
    case VK_END: caret = text.size(); break;
    case VK_DELETE:
      if (caret < text.size()) {
        text.erase(caret, 1);
        SetText(hwnd, text, caret);
      }
      return;
    default: return;
  }
  SetWindowWord(hwnd, kCaretWord, static_cast<WORD>(caret));
  InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT TextBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      PaintBox(hwnd);
      return 0;
    case VBM_PROPCHANGED:
      // The window's text starts as the Text row, and follows it when the
      // row is set again; typing changes the window's text alone.
      if (const ControlView v(hwnd); v) {
        const bool textRow = v.def() && static_cast<int>(wp) == FindRow(*v.def(), "Text");
        if (!(GetWindowWord(hwnd, kFlagsWord) & kTextRead) || textRow) {
          SetWindowWord(hwnd, kFlagsWord, GetWindowWord(hwnd, kFlagsWord) | kTextRead);
          std::string text = v.Text("Text").substr(0, kMaxText);
          SetText(hwnd, text, text.size());
        }
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_CHAR:
      // Enter is taken as a key (WM_KEYDOWN), not as the character it types.
      if (wp != '\r' && wp != '\n') Type(hwnd, static_cast<char>(wp));
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_RETURN && TakesEnter(hwnd)) {
        Type(hwnd, '\r');
        return 0;
      }
      if (wp == VK_TAB || wp == VK_RETURN || wp == VK_ESCAPE) return DefaultProc(hwnd, msg, wp, lp);
      MoveCaret(hwnd, wp);
      return 0;
    default:
      return DefaultProc(hwnd, msg, wp, lp);
  }
}

const ClassDef kTextBox{"TextBox", "Text", kRows, TextBoxProc, kExtraBytes, Drawn::Drawn, false, true, true};
const ClassRegistrar kRegistrar(kTextBox);

}  // namespace
}  // namespace vk::host::controls
