// run.cpp: `vantik run`: the form on the real clock, on a display, with
// the script and the caption feed, for --for or until a person ends it.
#include <memory>
#include <vector>

#include "commands.h"
#include "vantik/display.hpp"
#include "vantik/mqtt.hpp"
#include "vantik/printable.h"
#include "vantik/serve.hpp"

namespace vk::app::commands {

int Run(const Options& o) {
  MqttConfig broker;
  if (std::string error; !MakeMqttConfig(o.mqtt, &broker, &error)) {
    Say("run", error);
    return 2;
  }
  platform::UseClock(platform::ClockKind::Real);
  platform::SetClockRate(o.speed);
  Session session;
  Script script;
  if (!OpenForm("run", o, &session, &script)) return 1;
  // What the sign does at this speed, until the display has measured it.
  session.SetMeasuredRate(1000.0 / kColumnMs * o.speed);
  // Before the display: what the bridge says while the terminal shows the
  // sign waits for its end. A termination signal from the moment the bridge
  // says the sign is online ends it cleanly.
  CatchTerminationSignals();
  MqttBridge bridge;
  if (std::string error;
      !broker.url.empty() && !bridge.Start(broker, session, "vantik run", o.display == DisplayKind::Terminal, &error)) {
    Say("run", error);
    return 1;
  }
  CaptionFeed captions;
  if (std::string error; !o.captionFrom.empty() && !captions.Open(o.captionFrom, &error)) {
    Say("run", error);
    return 1;
  }
  if (o.captionFrom == "-" && o.display == DisplayKind::Terminal) (void)ReattachTerminalInput();

  std::unique_ptr<ProgramDisplay> display = o.display == DisplayKind::Terminal ? MakeTerminalDisplay(session, o.cells)
                                            : o.display == DisplayKind::Window ? LoadWindowDisplay(session, o.scale ? o.scale : 3)
                                                                               : MakeNullDisplay();
  if (std::string error; !display->Open(&error)) {
    Say("run", error);
    return 1;
  }
  platform::SetDisplayDriver(display.get());
  session.InstallKeys();
  std::vector<std::string> failures;
  const uint32_t begin = platform::Now();
  session.ScheduleScript(std::move(script), begin, [&](const std::string& message) {
    failures.push_back(message);
    session.SetMessage(PrintableUtf8(Cp1252ToUtf8(message)));
  });
  CaptionMessages captionMessages;
  if (!o.captionFrom.empty()) StartCaptions(captions, session, o.captionFrom, &captionMessages);
  if (o.forMs) {
    (void)platform::RunUntil(begin + SignMs(*o.forMs, o.speed));
  } else {
    (void)platform::RunForever();
  }
  captions.Stop();
  for (const std::string& m : captionMessages.failures) failures.push_back(m);
  platform::SetKeyFilter(nullptr);
  platform::SetDisplayDriver(nullptr);
  display->Close();
  bridge.Stop();
  for (const std::string& m : captionMessages.notices) Say("run", m);
  for (const std::string& f : failures) Say("run", f);
  return failures.empty() ? 0 : 1;
}

}  // namespace vk::app::commands
