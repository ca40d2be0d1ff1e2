// controls.h: what the dialog manager asks of the built-in control classes
// ("BUTTON" in button.cpp, "STATIC" in static.cpp), each in a file of its
// own that registers its window class.
#pragma once

#include "internal.h"
#include "text.h"

namespace vk::platform::internal {

// A "BUTTON" window of a push-button style.
[[nodiscard]] bool IsPushButton(const WindowInfo& info);
// The button gives its command to its parent (WM_COMMAND, BN_CLICKED), as a
// click or the Space key does.
void ClickButton(HWND button);

// Defined by the dialog manager (dialog.cpp): the font of the dialog the
// control lies in, else the platform's dialog font. Never null.
[[nodiscard]] const Font* ControlFont(HWND control);

// Registers a system window class (hInstance 0) with a stock brush as its
// background.
void RegisterSystemClass(const char* name, WNDPROC proc, int16_t extraBytes, int16_t stockBrush);

// The window's text (at most 511 bytes).
[[nodiscard]] std::string WindowTextOf(HWND hwnd);

// A window's client area to draw into for the length of one paint: its DC
// and surface, released at the end of the scope.
class ClientPaint {
 public:
  explicit ClientPaint(HWND hwnd);
  ~ClientPaint();
  ClientPaint(const ClientPaint&) = delete;
  ClientPaint& operator=(const ClientPaint&) = delete;

  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] HDC hdc() const { return hdc_; }
  [[nodiscard]] const PixelTarget& target() const { return target_; }
  [[nodiscard]] int width() const { return target_.width; }
  [[nodiscard]] int height() const { return target_.height; }
  [[nodiscard]] RECT rect() const {
    return RECT{0, 0, static_cast<int16_t>(target_.width), static_cast<int16_t>(target_.height)};
  }

 private:
  HWND hwnd_;
  HDC hdc_;
  PixelTarget target_;
  bool ok_ = false;
};

}  // namespace vk::platform::internal
