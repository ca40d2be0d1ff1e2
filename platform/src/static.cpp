// static.cpp: the built-in "STATIC" class (text and icons).
//
// A text is broken into lines at blanks to fit the control, and aligned as
// its style says; an icon is loaded by the name in the window's text from
// the module that made the window, and the control takes the icon's size.
#include "controls.h"
#include "style.h"

namespace vk::platform::internal {
namespace {

// The window's extra bytes: an icon's handle.
constexpr int16_t kIconWord = 0;
constexpr int16_t kExtraBytes = 2;
constexpr int kIconSide = 32;

void Paint(HWND hwnd) {
  WindowInfo info;
  if (!GetWindowInfo(hwnd, &info)) return;
  ClientPaint p(hwnd);
  if (!p.ok()) return;
  FillClipped(p.target(), 0, 0, p.width(), p.height(), RolePixel(Role::Window));
  const DWORD type = info.style & 0xF;
  if (type == SS_ICON) {
    if (HICON icon = GetWindowWord(hwnd, kIconWord)) DrawIcon(p.hdc(), 0, 0, icon);
    return;
  }
  const Font* font = ControlFont(hwnd);
  const int lineHeight = MetricsOf(font).height;
  const RECT box = p.rect();
  const uint32_t rgb = RolePixel(info.enabled ? Role::Text : Role::GreyText);
  int y = 0;
  for (const std::string& line : WrapLines(font, WindowTextOf(hwnd), p.width(), true)) {
    if (y >= p.height()) break;
    const int tw = TextWidth(font, StripMnemonic(line));
    int x = 0;
    if (type == SS_CENTER) x = (p.width() - tw) / 2;
    if (type == SS_RIGHT) x = p.width() - tw;
    DrawMnemonicText(p.target(), box, font, x, y, line, rgb);
    y += lineHeight;
  }
}

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      WindowInfo info;
      if (GetWindowInfo(hwnd, &info) && (info.style & 0xF) == SS_ICON) {
        const std::string name = WindowTextOf(hwnd);
        if (HICON icon = LoadIcon(info.instance, name.c_str())) SetWindowWord(hwnd, kIconWord, icon);
        MoveWindow(hwnd, info.rect.left, info.rect.top, kIconSide, kIconSide, FALSE);
      }
      return 0;
    }
    case WM_DESTROY:
      if (HICON icon = GetWindowWord(hwnd, kIconWord)) {
        DestroyIcon(icon);
        SetWindowWord(hwnd, kIconWord, 0);
      }
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ENABLE:
    case WM_SETTEXT:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wp, lp);
  }
}

const SystemClassRegistrar kRegistrar([] { RegisterSystemClass("STATIC", StaticProc, kExtraBytes, WHITE_BRUSH); });

}  // namespace
}  // namespace vk::platform::internal
