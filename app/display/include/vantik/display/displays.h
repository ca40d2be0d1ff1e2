// displays.h: the program's display drivers. Each presents the screen of the
// platform and feeds a person's keys (and, in the window, clicks) back
// through vk::platform::InjectKey / InjectClick, where the session's key
// filter sees them first.
//
// - TerminalDisplay: the form as 24-bit colour half blocks in the terminal
//   (or the sign one LED a half cell), an open dialog in character cells, two
//   status lines that fit the terminal's width. It owns the
//   terminal while open: raw input, the alternate screen, a hidden cursor;
//   Close, an exit, Ctrl-C, a termination signal or a crash restore it.
// - WindowDisplay: a desktop window through SDL2, integer-scaled, showing the
//   form and any dialog in pixels; clicks reach the platform.
// - NullDisplay: shows nothing; a termination signal ends the run.
//
// Errors: a display that cannot be had (no terminal, no desktop, a terminal
// that refuses raw input) fails Open with a message that says why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vantik/display/cells.h"
#include "vantik/session.hpp"
#include "vantik/display/terminal_layout.h"
#include "vantik/platform.hpp"

namespace vk::app {

class ProgramDisplay : public platform::DisplayDriver {
 public:
  // False with a message when the display cannot be had (no terminal, no
  // desktop).
  [[nodiscard]] virtual bool Open(std::string* error) = 0;
  virtual void Close() = 0;
};

// The displays draw `session`'s form; the session must outlive them.
// `cells` chooses how the terminal shows the sign: pixels, LEDs, or (Auto)
// pixels when the form fits the terminal and LEDs when it does not.
std::unique_ptr<ProgramDisplay> MakeTerminalDisplay(Session& session, CellsKind cells = CellsKind::Auto);
std::unique_ptr<ProgramDisplay> MakeWindowDisplay(Session& session, int scale);
std::unique_ptr<ProgramDisplay> MakeNullDisplay();

// A termination signal (SIGINT, SIGTERM, SIGHUP) seen since the last call.
bool TakeTerminationSignal();
// Installs the handlers of the termination signals (they only set a flag
// and wake the display's wait).
void CatchTerminationSignals();
// Wakes the wait of the terminal and null displays; safe from any thread
// once one of them is open.
void WakeDisplayWait();

}  // namespace vk::app
