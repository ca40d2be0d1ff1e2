// edit_text.h: editing the text of a text box, or of a combo box's edit
// part: a caret that the arrows, Home and End and a click move, typing,
// Backspace and Delete at it, and the text scrolled to keep the caret in
// view, in one line or in many.
//
// The text is the window's text (a save never sees it). The caret and the
// scroll live in three words of the window's extra bytes, which the class
// names in an EditWords. Input changes them and invalidates; the class's
// WM_PAINT draws with PaintEditText.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "control_view.h"
#include "vantik/style.hpp"

namespace vk::host::controls {

// The words of the window's extra bytes: the caret (a byte offset into the
// text), how many pixels the text is scrolled to the left, and the first
// line shown.
struct EditWords {
  int16_t caret = 0;
  int16_t scrollX = 0;
  int16_t topLine = 0;
};

// What the text is laid out by.
struct EditLook {
  const platform::style::Font* font = nullptr;
  RECT inside{};           // where the text goes in the client area
  bool multiLine = false;  // lines at CR LF, else one line
  bool wrap = false;       // multi-line: long lines broken at blanks to the width
  char mask = 0;           // PasswordChar: every character shown as it
  size_t limit = 0;        // the most bytes the text may hold
  HAlign align = HAlign::Left;
};

// One shown line: bytes [start, end) of the text, its line break after.
struct EditLine {
  size_t start = 0;
  size_t end = 0;
};
[[nodiscard]] std::vector<EditLine> LayOutEdit(const EditLook& look, std::string_view text);

[[nodiscard]] std::string EditText(HWND hwnd);
// Replaces the text, with the caret at `caret`, kept in view.
void SetEditText(HWND hwnd, const EditWords& words, const EditLook& look, const std::string& text, size_t caret);
[[nodiscard]] size_t EditCaret(HWND hwnd, const EditWords& words, std::string_view text);

// A key going down: the arrows, Home and End (with Ctrl the start and end
// of the text) and Delete. False for another key.
bool EditKey(HWND hwnd, const EditWords& words, const EditLook& look, WPARAM key, bool ctrl);
// A character typed: printable ones are put in at the caret, Backspace
// erases the one before it (a line break as one).
void EditChar(HWND hwnd, const EditWords& words, const EditLook& look, char ch);
// A line break at the caret (a multi-line box's Enter).
void EditNewLine(HWND hwnd, const EditWords& words, const EditLook& look);
// A click at (x, y) of the client area puts the caret at the nearest place.
void EditClick(HWND hwnd, const EditWords& words, const EditLook& look, int x, int y);
// How far the text scrolls: the last first line that still fills the box,
// and the pixels across its widest line runs past the box.
struct EditRange {
  int maxTop = 0;
  int maxX = 0;
  int visible = 1;  // lines the box shows
};
[[nodiscard]] EditRange EditRangeOf(HWND hwnd, const EditLook& look);
// Scrolls by `lines` down and `pixels` across (back for less than 0),
// within the range; the caret stays where it is.
void ScrollEdit(HWND hwnd, const EditWords& words, const EditLook& look, int lines, int pixels);
// Scrolls so that the caret is in view.
void KeepCaretInView(HWND hwnd, const EditWords& words, const EditLook& look);

// VBM_PROPCHANGED of row `row`: the window's text is the control's Text
// row (`shown`, else nothing) the first time, when bit `readBit` of the
// word at `flagsWord` is set, and again whenever that row is set; typing
// changes the window's text alone. The caret goes to the end of the text,
// or with `atStart` to its start.
void FollowTextRow(HWND hwnd, const ControlView& v, const EditWords& words, const EditLook& look, WPARAM row,
                   int16_t flagsWord, WORD readBit, bool shown, bool atStart);
// The messages every edit box handles alike: a character typed (but Enter,
// which is a key), and a new size or the focus coming, which scroll the
// caret into view. False for any other message. `look` gives the box's
// look, asked for only for these.
bool EditMessage(HWND hwnd, UINT msg, WPARAM wp, const EditWords& words, EditLook (*look)(HWND));

// Draws the text in `colour` inside look.inside, scrolled, and the caret
// in `caretColour` when `focused`.
void PaintEditText(HDC dc, HWND hwnd, const EditWords& words, const EditLook& look, COLORREF colour,
                   COLORREF caretColour, bool focused);

}  // namespace vk::host::controls
