// serve.cpp: `vantik serve`: the form on the real clock, shown and steered
// through the server.
#include "commands.h"
#include "vantik/display/displays.h"
#include "vantik/mqtt.hpp"
#include "vantik/serve.hpp"

namespace vk::app::commands {

int Serve(const Options& o) {
  std::string token, error;
  if (!ServeToken(o, &token, &error)) {
    Say("serve", error);
    return 2;
  }
  MqttConfig broker;
  if (!MakeMqttConfig(o.mqtt, &broker, &error)) {
    Say("serve", error);
    return 2;
  }
  platform::UseClock(platform::ClockKind::Real);
  Session session;
  Script script;
  if (!OpenForm("serve", o, &session, &script)) return 1;
  session.SetMeasuredRate(1000.0 / kColumnMs);  // until the first second is measured
  // Caught before the bridge says the sign is online: a SIGTERM from then on
  // ends it as Ctrl-C does, its configs and status cleaned up, not at once.
  CatchTerminationSignals();
  MqttBridge bridge;
  if (!broker.url.empty() && !bridge.Start(broker, session, "vantik serve", o.display == DisplayKind::Terminal, &error)) {
    Say("serve", error);
    return 1;
  }
  const int status = app::Serve(o, session, token);
  bridge.Stop();
  return status;
}

}  // namespace vk::app::commands
