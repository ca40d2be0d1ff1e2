// program.cpp: the command the command line named, among run (real clock, a
// display), record (virtual clock, image files), save (a form file), info
// (the module's facts), serve (the sign over HTTP) and design (the form
// designer in the browser); each is a file of its
// own named after it.
#include "program.h"

#include <iterator>

#include "commands.h"
#include "vantik/host.hpp"
#include "vantik/platform.hpp"
#include "vantik/safe_file.h"

namespace vk::app {

int RunProgram(const Options& options) {
  // In the order of Command.
  const char* names[] = {"run", "record", "save", "info", "serve", "design"};
  static_assert(std::size(names) == static_cast<size_t>(Command::Design) + 1, "a name for every command");
  const std::string command = names[static_cast<int>(options.command)];
  // A file written over whose owner could not be kept: said, not fatal.
  platform::SetSafeFileWarnings([command](const std::string& warning) { commands::Say(command, warning); });
  int status = 1;
  switch (options.command) {
    case Command::Run: status = commands::Run(options); break;
    case Command::Record: status = commands::Record(options); break;
    case Command::Save: status = commands::Save(options); break;
    case Command::Info: status = commands::Info(options); break;
    case Command::Serve: status = commands::Serve(options); break;
    case Command::Design: status = commands::Design(options); break;
  }
  // Forms, controls, windows, timers and the module go in order, so the
  // control sees its destruction and nothing is left behind.
  host::Reset();
  platform::Reset();
  status = commands::Finish(status);
  platform::SetSafeFileWarnings(nullptr);
  return status;
}

}  // namespace vk::app
