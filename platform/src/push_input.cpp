// push_input.cpp: the press of a button-like control (push_input.hpp).
#include "vantik/push_input.hpp"

namespace vk::platform {
namespace {

// Turns mouse, space bar and caller-reported key events into the press of a control, whose whole
// state is a few bits in the window word at offset. PushInput and PushByKey read those bits, and
// SetBits replaces them together, leaves the word's other bits alone and repaints only on a
// change.
void SetBits(HWND hwnd, int16_t offset, WORD bits) {
  const WORD old = GetWindowWord(hwnd, offset);
  const WORD now = static_cast<WORD>((old & ~kPushBits) | bits);
  if (now == old) return;
  SetWindowWord(hwnd, offset, now);
  InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace

bool InClient(HWND hwnd, LPARAM point) {
  RECT c;
  GetClientRect(hwnd, &c);
  // Signed, since under capture the mouse can be left of or above the window: 0xFFFF becomes -1,
  // which is outside.
  const int16_t x = static_cast<int16_t>(LOWORD(point)), y = static_cast<int16_t>(HIWORD(point));
  return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
}

bool PushByKey(HWND hwnd, int16_t offset, bool down) {
  const WORD state = GetWindowWord(hwnd, offset) & kPushBits;
  if (down) {
    // A mouse press under way wins, as SetBits would drop its tracking bit.
    if (!(state & kPushTracking)) SetBits(hwnd, offset, kPushPressed | kPushKey);
    return false;
  }
  if (!(state & kPushKey)) return false;
  SetBits(hwnd, offset, 0);
  return true;
}

PushResult PushInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, int16_t offset, bool takesFocus) {
  const WORD state = GetWindowWord(hwnd, offset) & kPushBits;
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (takesFocus) SetFocus(hwnd);
      // SetFocus sends messages at once, and their handlers may destroy the window.
      if (!IsWindow(hwnd)) return PushResult::Handled;
      SetCapture(hwnd);
      SetBits(hwnd, offset, kPushPressed | kPushTracking);
      return PushResult::Handled;
    case WM_MOUSEMOVE:
      if (!(state & kPushTracking)) return PushResult::NotMine;
      // Dragging off lifts the button but keeps tracking, so dragging back presses it again.
      SetBits(hwnd, offset, kPushTracking | (InClient(hwnd, lp) ? kPushPressed : 0));
      return PushResult::Handled;
    case WM_LBUTTONUP:
      if (!(state & kPushTracking)) return PushResult::NotMine;
      if (GetCapture() == hwnd) ReleaseCapture();
      SetBits(hwnd, offset, 0);
      return InClient(hwnd, lp) ? PushResult::Clicked : PushResult::Handled;
    case WM_KEYDOWN:
      if (wp != VK_SPACE) return PushResult::NotMine;
      SetBits(hwnd, offset, kPushPressed | kPushSpace);
      return PushResult::Handled;
    case WM_KEYUP:
      // A space pressed before the focus came here set no bit, so its release is no click.
      if (wp != VK_SPACE || !(state & kPushSpace)) return PushResult::NotMine;
      SetBits(hwnd, offset, 0);
      return PushResult::Clicked;
    case WM_KILLFOCUS:
      if (GetCapture() == hwnd) ReleaseCapture();
      SetBits(hwnd, offset, 0);
      return PushResult::NotMine;  // the control repaints for the focus as it does
    default:
      return PushResult::NotMine;
  }
}

}  // namespace vk::platform
