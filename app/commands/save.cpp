// save.cpp: `vantik save`: the form, with the options applied, written as a
// form file.
#include "commands.h"
#include "vantik/host.hpp"
#include "vantik/platform.hpp"

namespace vk::app::commands {

int Save(const Options& o) {
  platform::UseClock(platform::ClockKind::Virtual, 0);
  Session session;
  if (!StartSession("save", o, &session)) return 1;
  SayNotices("save", o, session, nullptr);
  (void)platform::RunPending();
  host::Status st = host::SaveForm(session.form(), o.out);
  if (!st) {
    Say("save", st.message);
    return 1;
  }
  if (!o.quiet) Say("save", "wrote " + o.out);
  return 0;
}

}  // namespace vk::app::commands
