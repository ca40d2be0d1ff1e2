// serve.cpp: `vantik serve`: the form on the real clock, shown and steered
// through the server.
#include "commands.h"
#include "vantik/serve.hpp"

namespace vk::app::commands {

int Serve(const Options& o) {
  std::string token, error;
  if (!ServeToken(o, &token, &error)) {
    Say("serve", error);
    return 2;
  }
  platform::UseClock(platform::ClockKind::Real);
  Session session;
  Script script;
  if (!OpenForm("serve", o, &session, &script)) return 1;
  session.SetMeasuredRate(1000.0 / kColumnMs);  // until the first second is measured
  return app::Serve(o, session, token);
}

}  // namespace vk::app::commands
