// control_view.h: what the window procedure of one of the host's classes
// reads of its control (the values of its rows, its colours and font) and
// the helpers every such procedure shares: painting into the window, the
// keyboard's focus moves, and default processing.
//
// A window's run-time state (pressed, checked, a scroll bar's value) lives
// in its window extra bytes, named by each class's file; the rows hold what
// the form file says, which run-time input never changes, so a form saved
// after a click is the file it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "property_table.h"
#include "vantik/style.hpp"
#include "vantik/vbcdk.h"

namespace vk::host::controls {

class ControlView {
 public:
  // The control behind `hwnd`; false (every value its row's default, or 0)
  // for a window that is no control of the host's classes (yet: during
  // WM_CREATE).
  explicit ControlView(HWND hwnd);
  explicit operator bool() const { return def_ != nullptr; }

  [[nodiscard]] HWND hwnd() const { return hwnd_; }
  [[nodiscard]] HCTL hctl() const { return hctl_; }
  [[nodiscard]] const ClassDef* def() const { return def_; }
  // The row's number (a Boolean's -1 or 0), fraction, text.
  [[nodiscard]] LONG Number(std::string_view row) const;
  [[nodiscard]] bool Bool(std::string_view row) const { return Number(row) != 0; }
  [[nodiscard]] double Real(std::string_view row) const;
  [[nodiscard]] std::string Text(std::string_view row) const;
  // A colour row as a COLORREF, system colours resolved.
  [[nodiscard]] COLORREF Colour(std::string_view row) const;
  [[nodiscard]] std::string Caption() const;
  [[nodiscard]] bool Enabled() const;
  // The font of the Font rows: the nearest installed face, never none.
  [[nodiscard]] const platform::style::Font* Font() const;

 private:
  [[nodiscard]] const internal::Value* Row(std::string_view row) const;
  HWND hwnd_ = 0;
  HCTL hctl_ = 0;
  const ClassDef* def_ = nullptr;
};

// A window's client area for the length of one paint: its DC and size,
// released at the end of the scope.
class Paint {
 public:
  explicit Paint(HWND hwnd);
  ~Paint();
  Paint(const Paint&) = delete;
  Paint& operator=(const Paint&) = delete;
  [[nodiscard]] HDC dc() const { return dc_; }
  [[nodiscard]] RECT rect() const { return rect_; }
  [[nodiscard]] int width() const { return rect_.right; }
  [[nodiscard]] int height() const { return rect_.bottom; }

 private:
  HWND hwnd_;
  HDC dc_;
  RECT rect_{};
};

enum class HAlign : uint8_t { Left, Right, Center };  // the order of Alignment's values
// Draws `text` in one line or wrapped (`wrap`) inside `box`, aligned, from
// its top or centred down it (`middle`), greyed out (etched, as the
// platform shows disabled text) when `enabled` is false.
void DrawLabelText(HDC dc, const RECT& box, const platform::style::Font* font, std::string_view text,
                   COLORREF colour, HAlign align, bool wrap, bool middle, bool enabled, bool mnemonic = true);

// What every one of the host's window procedures does with the messages it
// leaves: Tab and Shift+Tab move the focus through the form, a click takes
// the focus where the control takes it, VBM_PROPCHANGED and WM_SETTEXT,
// WM_ENABLE and the focus messages repaint.
LRESULT DefaultProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Moves the focus from `from` to the next (or, `back`, the previous)
// control of its form that takes it, in TabIndex order. False when there
// is none.
bool MoveFocus(HWND from, bool back);
// Whether the control behind `hwnd` takes the focus now: a class that
// stops Tab, TabStop True, visible and enabled with every window around it.
[[nodiscard]] bool TakesFocus(HWND hwnd);

// Enter and Escape on a form, as the window of the form or of a control on
// it that leaves them gets them: Enter presses the focused push button, or
// else the form's Default button, Escape its Cancel button; the key going
// up lets go (a click, which runs nothing). True when a button took the key.
bool FormButtonKey(HWND hwnd, UINT msg, WPARAM wp);
// The last control on the form of `onForm` (a control on it, or its
// window) whose Boolean `row` is True (a CommandButton's Default or
// Cancel), shown and enabled; 0 for none.
[[nodiscard]] HWND FormButton(HWND onForm, std::string_view row);
// Every control of class `className` on the form of `onForm`, in the order
// of the form's blocks.
[[nodiscard]] std::vector<HWND> ControlsOnForm(HWND onForm, std::string_view className);

// The controls of class `className` beside `hwnd` in its container (not
// `hwnd` itself), in the order of the form's blocks.
[[nodiscard]] std::vector<HWND> SiblingsOf(HWND hwnd, std::string_view className);
// Clears `valueBits` of the word at `valueWord` of the controls of class
// `className` beside `option` in its container (the option buttons it
// unchecks), repainting those that change.
void UncheckSiblings(HWND option, std::string_view className, int16_t valueWord, WORD valueBits);

}  // namespace vk::host::controls

namespace vk::host::controls {

// The colour behind a control: its container's BackColor (the form's for a
// control placed on it), which a transparent label shows.
[[nodiscard]] COLORREF ContainerBackColor(HWND hwnd);
// A point in the control's container's scale as a pixel of the
// container's client area.
[[nodiscard]] POINT PixelInContainer(HWND hwnd, double x, double y);
// Gives the control's window a new size in pixels at the place its Left
// and Top say (its rows keep what the file says).
void Resize(HWND hwnd, int width, int height);

}  // namespace vk::host::controls
