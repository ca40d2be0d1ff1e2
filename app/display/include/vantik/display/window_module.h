// window_module.h: the window display, kept in a module of its own
// (vantik-window.so in the program's library folder) and loaded the first
// time a window is asked for. The program and every command that shows no
// window then start without SDL2 and the sixty-odd libraries it brings.
//
// Errors: a module that cannot be loaded gives a display whose Open fails
// with a message naming the file and what the loader said.
#pragma once

#include <memory>

#include "vantik/display/displays.h"

namespace vk::app {

// The module's file name inside the program's library folder.
inline constexpr const char* kWindowModule = "vantik-window.so";

// A window display over `session` (which must outlive it), scaled by
// `scale`; the caller owns it. The module stays loaded to the end of the
// process, as the display's code lives in it.
std::unique_ptr<ProgramDisplay> LoadWindowDisplay(Session& session, int scale);

}  // namespace vk::app
