// command_button.cpp: the CommandButton: a push button drawn by the
// platform's style painter, pressed while the mouse is held on it (the
// mouse is captured, so it follows the pointer out and back), with the
// focus dots when it has the focus and the heavy border of the Default
// button, which moves to whichever button has the focus. Enter presses the
// focused button or else the form's Default button, Escape its Cancel
// button (control_view.h). A click gives nothing: the form's code is not
// run.
#include <algorithm>

#include "common_properties.h"
#include "control_view.h"
#include "vantik/push_input.hpp"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

// The window's extra bytes: one state word, the press's (push_input.hpp).
constexpr int16_t kStateWord = 0;
constexpr int16_t kExtraBytes = 2;

constexpr PropertyDef kRows[] = {
    VK_CONTROL_ROWS,
    kCaption,
    kTabIndex,
    kTabStop,
    VK_FONT_ROWS,
    {"Default", Kind::Boolean, "0"},
    {"Cancel", Kind::Boolean, "0"},
};

const char* const kClassName = "CommandButton";

// Whether the focus is on a push button (this class or a 3-D one), which
// takes Enter: the Default button's heavy border is then not on it.
bool FocusOnAButton() {
  const ControlView focused(GetFocus());
  return focused && focused.def()->pushWord >= 0;
}

void PaintButton(HWND hwnd) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  const bool pressed = (GetWindowWord(hwnd, kStateWord) & platform::kPushPressed) != 0;
  const bool focused = GetFocus() == hwnd;
  const bool heavy = focused || (v.Bool("Default") && !FocusOnAButton());
  const RECT face = st::DrawPushButton(p.dc(), p.rect(), pressed, heavy);
  // The corners outside the outline show the container.
  const COLORREF back = ContainerBackColor(hwnd);
  const int w = p.width(), h = p.height();
  for (const RECT& corner : {RECT{0, 0, 1, 1}, RECT{static_cast<int16_t>(w - 1), 0, static_cast<int16_t>(w), 1},
                             RECT{0, static_cast<int16_t>(h - 1), 1, static_cast<int16_t>(h)},
                             RECT{static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1), static_cast<int16_t>(w),
                                  static_cast<int16_t>(h)}})
    st::Fill(p.dc(), corner, back);
  const int shift = pressed ? 1 : 0;
  RECT text{static_cast<int16_t>(face.left + 2 + shift), static_cast<int16_t>(face.top + 1 + shift),
            static_cast<int16_t>(face.right - 2 + shift), static_cast<int16_t>(face.bottom - 1 + shift)};
  const st::Font* font = v.Font();
  DrawLabelText(p.dc(), text, font, v.Caption(), st::RoleColor(st::Role::Text), HAlign::Center, true, true,
                v.Enabled());
  if (focused) {
    const int tw = std::min<int>(st::TextWidth(font, v.Caption(), true), text.right - text.left);
    const int th = st::MetricsOf(font).height;
    const int tx = (text.left + text.right - tw) / 2, ty = (text.top + text.bottom - th) / 2;
    st::DrawFocusDots(p.dc(),
                      RECT{static_cast<int16_t>(std::max<int>(tx - 2, face.left + 1)),
                           static_cast<int16_t>(std::max<int>(ty - 1, face.top + 1)),
                           static_cast<int16_t>(std::min<int>(tx + tw + 1, face.right - 2)),
                           static_cast<int16_t>(std::min<int>(ty + th, face.bottom - 2))},
                      st::RoleColor(st::Role::Text));
  }
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // A click runs nothing: the form's code is not run.
  if (platform::PushInput(hwnd, msg, wp, lp, kStateWord, TakesFocus(hwnd)) != platform::PushResult::NotMine) return 0;
  if (msg == WM_PAINT) {
    PaintButton(hwnd);
    return 0;
  }
  return DefaultProc(hwnd, msg, wp, lp);
}

const ClassDef kCommandButton{kClassName,     "Command", kRows,  ButtonProc, kExtraBytes,
                              Drawn::Drawn,    false,     true,  false,       kStateWord};
const ClassRegistrar kRegistrar(kCommandButton);

}  // namespace
}  // namespace vk::host::controls
