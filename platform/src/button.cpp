// button.cpp: the built-in "BUTTON" class (push buttons).
//
// Input only changes the button's state word and invalidates; WM_PAINT
// alone draws, from that state, the focus and the style. A press of the
// mouse captures it, so the button follows the pointer out and back in and
// gives its command only when the button is let go over it.
#include <algorithm>
#include <strings.h>

#include "controls.h"
#include "style.h"
#include "vantik/push_input.hpp"

namespace vk::platform::internal {
namespace {

// The window's extra bytes: one state word, the press's (push_input.hpp).
constexpr int16_t kStateWord = 0;
constexpr int16_t kExtraBytes = 2;

constexpr WORD kBnClicked = 0;

WindowInfo Info(HWND hwnd) {
  WindowInfo info;
  if (!GetWindowInfo(hwnd, &info)) info = WindowInfo{};
  return info;
}

// The default look moves with the focus among a parent's push buttons.
void InvalidateButtonsOf(HWND parent) {
  for (HWND c : GetChildWindows(parent))
    if (IsPushButton(Info(c))) InvalidateRect(c, nullptr, FALSE);
}

void Paint(HWND hwnd) {
  const WindowInfo info = Info(hwnd);
  ClientPaint p(hwnd);
  if (!p.ok()) return;
  const int w = p.width(), h = p.height();
  const bool pressed = (GetWindowWord(hwnd, kStateWord) & kPushPressed) != 0;
  const HWND focus = GetFocus();
  const bool focused = focus == hwnd;
  // The default look goes to the focused push button, or else to the
  // dialog's default button.
  const WindowInfo focusInfo = Info(focus);
  const bool focusIsSiblingButton = focus && focusInfo.parent == info.parent && IsPushButton(focusInfo);
  const bool isDefault = focused || ((info.style & 0xF) == BS_DEFPUSHBUTTON && !focusIsSiblingButton);

  const RECT face = PaintPushButton(p.target(), p.rect(), pressed, isDefault, Role::Window);
  const int b = face.left;
  const Font* font = ControlFont(hwnd);
  const std::string text = WindowTextOf(hwnd);
  const int tw = TextWidth(font, StripMnemonic(text)), th = MetricsOf(font).height;
  const int shift = pressed ? 1 : 0;
  const int tx = (w - tw) / 2 + shift, ty = (h - th) / 2 + shift;
  const RECT inner{static_cast<int16_t>(b + 1), static_cast<int16_t>(b + 1), static_cast<int16_t>(w - b - 1),
                   static_cast<int16_t>(h - b - 1)};
  DrawMnemonicText(p.target(), inner, font, tx, ty, text, RolePixel(info.enabled ? Role::Text : Role::GreyText));
  if (focused) {
    // Around the text, inside the bevel.
    const RECT dots{static_cast<int16_t>(std::max(tx - 2, b + 2)), static_cast<int16_t>(std::max(ty - 1, b + 1)),
                    static_cast<int16_t>(std::min(tx + tw + 1, w - b - 3)),
                    static_cast<int16_t>(std::min(ty + th, h - b - 3))};
    PaintFocusDots(p.target(), dots, RolePixel(Role::Text));
  }
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (PushInput(hwnd, msg, wp, lp, kStateWord)) {
    case PushResult::Clicked:
      ClickButton(hwnd);
      return 0;
    case PushResult::Handled:
      return 0;
    case PushResult::NotMine:
      break;
  }
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateButtonsOf(Info(hwnd).parent);
      return 0;
    case WM_ENABLE:
    case WM_SETTEXT:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP:
    case WM_KEYDOWN:
    case WM_KEYUP:
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wp, lp);
  }
}

const SystemClassRegistrar kRegistrar([] { RegisterSystemClass("BUTTON", ButtonProc, kExtraBytes, LTGRAY_BRUSH); });

}  // namespace

bool IsPushButton(const WindowInfo& info) {
  return info.hwnd && strcasecmp(info.className.c_str(), "BUTTON") == 0 && (info.style & 0xF) <= BS_DEFPUSHBUTTON;
}

void ClickButton(HWND button) {
  const WindowInfo info = Info(button);
  if (!info.hwnd) return;
  SendMessage(info.parent, WM_COMMAND, static_cast<WPARAM>(info.id), MAKELONG(button, kBnClicked));
}

void RegisterSystemClass(const char* name, WNDPROC proc, int16_t extraBytes, int16_t stockBrush) {
  WNDCLASS wc{};
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extraBytes;
  wc.hbrBackground = GetStockObject(stockBrush);
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

std::string WindowTextOf(HWND hwnd) {
  char buf[512];
  int16_t n = GetWindowText(hwnd, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(std::max<int16_t>(n, 0)));
}

ClientPaint::ClientPaint(HWND hwnd) : hwnd_(hwnd), hdc_(GetDC(hwnd)) {
  ok_ = hdc_ && GetDcTarget(hdc_, &target_, nullptr) && target_.pixels;
}

ClientPaint::~ClientPaint() {
  if (hdc_) ReleaseDC(hwnd_, hdc_);
}

}  // namespace vk::platform::internal
