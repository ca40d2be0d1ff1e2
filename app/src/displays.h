// displays.h: the program's display drivers. Each presents the screen of the
// platform and feeds a person's keys (and, in the window, clicks) back
// through vk::platform::InjectKey / InjectClick, where the session's key
// filter sees them first.
//
// - TerminalDisplay: the form as 24-bit colour half blocks in the terminal,
//   an open dialog in character cells, two status lines. It owns the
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

#include "cells.h"
#include "session.h"
#include "vantik/platform.hpp"

namespace vk::app {

class ProgramDisplay : public platform::DisplayDriver {
 public:
  // False with a message when the display cannot be had (no terminal, no
  // desktop).
  [[nodiscard]] virtual bool Open(std::string* error) = 0;
  virtual void Close() = 0;
};

// Counts a display's presents and once a second gives the session their rate:
// the loop presents after something drew, which on a running sign is one
// scroll tick, so the rate is the sign's columns per second.
class RateMeter {
 public:
  void Presented() { ++presents_; }
  // Gives `session` the rate once a second has gone since the last time.
  void Measure(Session& session);
  // A second has gone since the last rate: a display redraws to show it.
  [[nodiscard]] bool Due() const;

 private:
  int presents_ = 0;
  int64_t lastAt_ = 0;
};

// The displays draw `session`'s form; the session must outlive them.
std::unique_ptr<ProgramDisplay> MakeTerminalDisplay(Session& session);
std::unique_ptr<ProgramDisplay> MakeWindowDisplay(Session& session, int scale);
std::unique_ptr<ProgramDisplay> MakeNullDisplay();

// Lays out the terminal picture: the form, any open dialog in cells, the
// status lines. Shared by the terminal display and its tests.
CellGrid ComposeTerminal(int cols, int rows, ColorMode mode, const platform::Image& form,
                         const std::vector<platform::WindowView>& screen, const platform::Image* screenImage,
                         const std::string& status, const std::string& hint);

// A termination signal (SIGINT, SIGTERM, SIGHUP) seen since the last call.
bool TakeTerminationSignal();
// Installs the handlers of the termination signals (they only set a flag
// and wake the display's wait).
void CatchTerminationSignals();
// Wakes the wait of the terminal and null displays; safe from any thread
// once one of them is open.
void WakeDisplayWait();

}  // namespace vk::app
