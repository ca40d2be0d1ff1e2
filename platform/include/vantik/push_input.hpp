// push_input.hpp: the input of a control that is pressed like a button (a
// push button, a check box, an option button, a 3-D button), kept in one
// state word of its window's extra bytes.
//
// A press of the mouse takes the focus (where the control takes it) and the
// mouse capture, so the control follows the pointer out and back in; it is
// a click only when the button is let go over it. Space presses it too.
// Every change of the state word invalidates the window; only its WM_PAINT
// draws, reading kPushPressed.
#pragma once

#include "vantik/win16.h"

namespace vk::platform {

constexpr WORD kPushPressed = 0x0001;   // drawn pushed in
constexpr WORD kPushTracking = 0x0002;  // the mouse went down on it and is held
constexpr WORD kPushSpace = 0x0004;     // Space went down on it
constexpr WORD kPushKey = 0x0008;       // a key of its window's form (Enter, Escape) went down for it
constexpr WORD kPushBits = kPushPressed | kPushTracking | kPushSpace | kPushKey;

enum class PushResult : uint8_t {
  NotMine,  // not a message of the press: handle it as usual
  Handled,  // the state changed (or stayed); nothing more to do
  Clicked,  // the press ended over the control: it was clicked
};

// Feeds one message to the press kept in bits kPushBits of the word at
// `stateOffset` (other bits of the word are left alone). WM_LBUTTONDOWN
// calls SetFocus on the window when `takesFocus`.
PushResult PushInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, int16_t stateOffset, bool takesFocus = true);
// A key that presses the button from wherever the focus is (the Enter of
// a default button, the Escape of a cancel button): `down` presses it, and
// letting go of the key lets it go. True when it lets go of a press of
// such a key: a click.
bool PushByKey(HWND hwnd, int16_t stateOffset, bool down);
// Whether the point of a mouse message lies in the window's client area.
[[nodiscard]] bool InClient(HWND hwnd, LPARAM point);

}  // namespace vk::platform
