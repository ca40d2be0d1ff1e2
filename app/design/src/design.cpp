// `vantik design`: the loop runs on the main thread as in `serve`, the
// server on its own, and the server reaches the loop only through
// vk::platform::RunOnLoop. The pages stream the whole screen, so an About
// box a control opens over the form is in their pixels too.
//
// Shutting down keeps every thread off what is taken away: the server stops
// first (no request reaches the loop after it), then unsaved changes go to
// the recovery file while the form is still there, then the display goes.
#include <spawn.h>
#include <sys/wait.h>

#include <iostream>
#include <thread>

#include "design_api.h"
#include "design_state.h"
#include "vantik/design.hpp"
#include "vantik/display.hpp"
#include "vantik/host.hpp"
#include "vantik/host_design.hpp"
#include "vantik/printable.h"
#include "vantik/serve.hpp"
#include "vantik/serve/http_server.h"
#include "vantik/session.hpp"

extern char** environ;

namespace vk::app {
namespace {

void Say(const std::string& message) { std::cerr << "vantik design: " << PrintableUtf8(message) << "\n"; }

std::string UrlHost(const std::string& bind) {
  if (bind == "::") return "[::1]";
  if (bind.find(':') != std::string::npos) return "[" + bind + "]";
  return bind == "0.0.0.0" ? "127.0.0.1" : bind;
}

// The user's browser on the page, through xdg-open with the address as its
// one argument (no shell); its end is waited for on a thread of its own.
void OpenBrowser(const std::string& url) {
  pid_t pid = 0;
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    Say("--open: xdg-open could not be started; open " + url + " yourself");
    return;
  }
  std::thread([pid] {
    int status = 0;
    (void)waitpid(pid, &status, 0);
  }).detach();
}

}  // namespace

int Design(const Options& o, const std::string& token) {
  std::string error;
  if (!UseModuleSearchPath(&error)) {
    Say(error);
    return 1;
  }
  platform::UseClock(platform::ClockKind::Real);
  host::SetHostMode(host::HostMode::Design);
  if (host::Status st = host::SetDesignGrid(o.grid); !st) {
    Say("--grid: " + st.message);
    return 2;
  }
  if (host::Status st = host::LoadControlModule("VANTIK"); !st) {
    Say("cannot load the control module VANTIK: " + st.message);
    return 1;
  }
  DesignState design;
  std::vector<std::string> warnings;
  const bool opened = design.Open(o, &error, &warnings);
  for (const std::string& w : warnings) Say(Cp1252ToUtf8(w));
  if (!opened) {
    Say(Cp1252ToUtf8(error));
    return 1;
  }
  if (design.recoveryOffered())
    Say(RecoveryPath(design.path()) + " holds unsaved changes from an earlier design of this form: the page offers them");
  {
    RECT r{};
    GetWindowRect(host::FormWindow(design.form()), &r);
    platform::SetScreenSize(std::max<int>(640, r.right + 8), std::max<int>(480, r.bottom + 8));
  }

  // The serve API's routes and the frame tap take a session: one that
  // drives no sign of its own.
  Session session;
  HttpServer server;
  DesignApi api(design, session);
  ServerConfig config;
  config.bind = o.bind;
  config.port = static_cast<uint16_t>(o.port);
  config.token = token;
  config.page = kDesignPage;
  if (!server.Start(config, [&api](HttpRequest request, Responder respond) { api.Handle(std::move(request), std::move(respond)); },
                    &error)) {
    Say(error);
    return 1;
  }
  const std::string url = "http://" + UrlHost(o.bind) + ":" + std::to_string(server.port()) + "/";
  std::cout << url << std::endl;
  if (o.openBrowser) OpenBrowser(url);

  FrameTap tap(session, server, MakeNullDisplay());
  if (!tap.Open(&error)) {
    Say(error);
    return 1;
  }
  platform::SetDisplayDriver(&tap);
  if (o.forMs)
    (void)platform::RunUntil(platform::Now() + *o.forMs);
  else
    (void)platform::RunForever();

  server.Stop();
  (void)design.Run(false);  // what a run changed is no change of the design
  int status = 0;
  if (design.modified()) {
    if (design.KeepUnsaved(&error)) {
      Say("the form had unsaved changes: they are kept in " + RecoveryPath(design.path()) +
          " and offered when you design it again");
    } else {
      Say("the form's unsaved changes could not be kept: " + error);
      status = 1;
    }
  }
  platform::SetDisplayDriver(nullptr);
  tap.Close();
  return status;
}

}  // namespace vk::app
