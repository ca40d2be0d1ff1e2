// check_option.cpp: the CheckBox and the OptionButton, a box or a circle
// beside a caption. A click (or Space) toggles a check box and checks an
// option button, unchecking the option buttons beside it in its container.
// What a click changes is the window's run-time value (its value word),
// never the Value row, so the form is saved as its file says.
#include <algorithm>

#include "common_properties.h"
#include "control_view.h"
#include "vantik/push_input.hpp"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

// The window's extra bytes: the press's word (push_input.hpp), then the
// value word: the value in its low bits, and whether it was taken from the
// Value row yet.
constexpr int16_t kStateWord = 0;
constexpr int16_t kValueWord = 2;
constexpr int16_t kExtraBytes = 4;
constexpr WORD kValueBits = 0x0003;  // 0 unchecked, 1 checked, 2 grey (a check box only)
constexpr WORD kValueRead = 0x8000;

constexpr const char* kCheckValueTexts[] = {"0 - Unchecked", "1 - Checked", "2 - Grayed"};
constexpr int kMark = 13;  // the side of the box, and of the circle

constexpr PropertyDef kCheckRows[] = {
    VK_CONTROL_ROWS, kCaption, kTabIndex, kTabStop, kBackColor, kForeColor, VK_FONT_ROWS, kAlignment,
    {"Value", Kind::Enum, "0", kCheckValueTexts},
};
constexpr PropertyDef kOptionRows[] = {
    VK_CONTROL_ROWS, kCaption, kTabIndex, kTabStop, kBackColor, kForeColor, VK_FONT_ROWS, kAlignment,
    {"Value", Kind::Boolean, "0"},
};

WORD Value(HWND hwnd) { return GetWindowWord(hwnd, kValueWord) & kValueBits; }
void SetValue(HWND hwnd, WORD value) {
  const WORD old = GetWindowWord(hwnd, kValueWord);
  const WORD now = static_cast<WORD>((old & ~kValueBits) | (value & kValueBits) | kValueRead);
  if (now == old) return;
  SetWindowWord(hwnd, kValueWord, now);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void PaintMarked(HWND hwnd, bool option) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  st::Fill(p.dc(), p.rect(), v.Colour("BackColor"));
  const bool right = v.Number("Alignment") == 1;  // the mark on the right
  const int y = (p.height() - kMark) / 2;
  const int x = right ? p.width() - kMark : 0;
  const RECT mark{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + kMark),
                  static_cast<int16_t>(y + kMark)};
  const bool pressed = (GetWindowWord(hwnd, kStateWord) & platform::kPushPressed) != 0;
  const COLORREF inside = st::RoleColor(pressed || !v.Enabled() ? st::Role::Face : st::Role::Window);
  const COLORREF ink = st::RoleColor(v.Enabled() ? st::Role::WindowText : st::Role::GreyText);
  const WORD value = Value(hwnd);
  if (option) {
    st::DrawEllipse(p.dc(), mark, st::RoleColor(st::Role::Shadow), 1, inside);
    const RECT inner{static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1), static_cast<int16_t>(x + kMark - 1),
                     static_cast<int16_t>(y + kMark - 1)};
    st::DrawEllipse(p.dc(), inner, st::RoleColor(st::Role::DarkShadow), 1, inside);
    if (value)
      st::DrawEllipse(p.dc(), RECT{static_cast<int16_t>(x + 4), static_cast<int16_t>(y + 4),
                                   static_cast<int16_t>(x + kMark - 4), static_cast<int16_t>(y + kMark - 4)},
                      ink, 1, ink);
  } else {
    st::Fill(p.dc(), mark, inside);
    st::DrawEdge(p.dc(), mark, st::Edge::Sunken);
    if (value) {
      // An X across the inside of the box; grey for the greyed value.
      const COLORREF cross = value == 2 ? st::RoleColor(st::Role::Shadow) : ink;
      st::DrawLine(p.dc(), x + 3, y + 3, x + kMark - 4, y + kMark - 4, cross);
      st::DrawLine(p.dc(), x + kMark - 4, y + 3, x + 3, y + kMark - 4, cross);
    }
  }
  const st::Font* font = v.Font();
  const int gap = 4;
  const RECT text{static_cast<int16_t>(right ? 0 : kMark + gap), 0,
                  static_cast<int16_t>(right ? p.width() - kMark - gap : p.width()), static_cast<int16_t>(p.height())};
  DrawLabelText(p.dc(), text, font, v.Caption(), v.Colour("ForeColor"), HAlign::Left, false, true, v.Enabled());
  if (GetFocus() == hwnd) {
    const int tw = std::min<int>(st::TextWidth(font, v.Caption(), true), text.right - text.left);
    const int th = st::MetricsOf(font).height;
    const int ty = (p.height() - th) / 2;
    st::DrawFocusDots(p.dc(),
                      RECT{static_cast<int16_t>(text.left - 1), static_cast<int16_t>(std::max(0, ty - 1)),
                           static_cast<int16_t>(text.left + tw), static_cast<int16_t>(std::min(p.height() - 1, ty + th))},
                      st::RoleColor(st::Role::Text));
  }
}

LRESULT MarkedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool option) {
  switch (platform::PushInput(hwnd, msg, wp, lp, kStateWord, TakesFocus(hwnd))) {
    case platform::PushResult::Clicked:
      if (option) {
        SetValue(hwnd, 1);
        UncheckSiblings(hwnd, "OptionButton", kValueWord, kValueBits);
      } else {
        SetValue(hwnd, Value(hwnd) == 0 ? 1 : 0);
      }
      return 0;
    case platform::PushResult::Handled:
      return 0;
    case platform::PushResult::NotMine:
      break;
  }
  switch (msg) {
    case WM_PAINT:
      PaintMarked(hwnd, option);
      return 0;
    case VBM_PROPCHANGED:
      // The run-time value starts as the file's.
      if (const ControlView v(hwnd); v && !(GetWindowWord(hwnd, kValueWord) & kValueRead))
        SetValue(hwnd, static_cast<WORD>(v.Number("Value") != 0 ? (option ? 1 : v.Number("Value")) : 0));
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    default:
      return DefaultProc(hwnd, msg, wp, lp);
  }
}

LRESULT CheckProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return MarkedProc(hwnd, msg, wp, lp, false); }
LRESULT OptionProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return MarkedProc(hwnd, msg, wp, lp, true); }

const ClassDef kCheckBox{"CheckBox", "Check", kCheckRows, CheckProc, kExtraBytes, Drawn::Drawn, false, true};
const ClassDef kOptionButton{"OptionButton", "Option", kOptionRows, OptionProc, kExtraBytes, Drawn::Drawn, false, true};
const ClassRegistrar kCheckRegistrar(kCheckBox);
const ClassRegistrar kOptionRegistrar(kOptionButton);

}  // namespace
}  // namespace vk::host::controls
