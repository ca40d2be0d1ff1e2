// `vantik serve`: the loop runs on the main thread as in `run`; the server
// has its thread and the caption reader its own, and both reach the loop
// only through vk::platform::RunOnLoop.
//
// Shutting down goes in the order that keeps every thread off what is being
// taken away: the reader stops, the server stops (no request reaches the
// loop after it), then the display goes. Loop functions still queued are
// dropped by the platform's reset, without running.
#include "vantik/serve/serve.h"

#include <fstream>
#include <iostream>

#include "vantik/display.hpp"
#include "vantik/serve/http_server.h"
#include "vantik/serve/serve_api.h"
#include "vantik/cli.hpp"
#include "vantik/printable.h"

namespace vk::app {
namespace {

// A feed that runs for days says its first few messages at the end, not all.
constexpr size_t kMessagesKept = 20;

void Say(const std::string& message) { std::cerr << "vantik serve: " << message << "\n"; }

// Where this machine reaches the server: an address that stands for every
// interface is reached on loopback.
std::string UrlHost(const std::string& bind) {
  if (bind == "::") return "[::1]";
  if (bind.find(':') != std::string::npos) return "[" + bind + "]";
  return bind == "0.0.0.0" ? "127.0.0.1" : bind;
}

}  // namespace

bool ServeToken(const Options& o, std::string* token, std::string* error) {
  token->clear();
  if (!o.token.empty()) *token = o.token;
  if (!o.tokenFile.empty()) {
    std::ifstream in(o.tokenFile);
    if (!in) {
      *error = "--token-file " + Printable(o.tokenFile) + ": cannot read it";
      return false;
    }
    std::getline(in, *token);
    while (!token->empty() && (token->back() == '\r' || token->back() == ' ' || token->back() == '\t')) token->pop_back();
    if (token->empty()) {
      *error = "--token-file " + Printable(o.tokenFile) + ": its first line holds no token";
      return false;
    }
  }
  for (const char c : *token) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == ';' || c == ',' || c == '"' || c == '\\') {
      *error = "the token may hold only printable characters without blanks, quotes, commas, semicolons or backslashes";
      return false;
    }
  }
  if (token->empty() && !IsLoopback(o.bind)) {
    *error = "--bind " + Printable(o.bind) +
             " lets other machines reach the sign: give --token TOKEN or --token-file FILE, which every request must carry";
    return false;
  }
  return true;
}

void StartCaptions(CaptionFeed& feed, Session& session, const std::string& path, CaptionMessages* messages) {
  feed.Start([&session, path, messages](const CaptionFeed::Line& line) {
    const std::string where = "--caption-from " + Printable(path) + ":" + std::to_string(line.number) + ": ";
    int replaced = 0;
    const std::string text = Utf8To1252(line.text, &replaced);
    host::Status st = session.Apply({{"Caption", text}});
    std::string message;
    auto notice = [&](const std::string& what) {
      if (messages->notices.size() < kMessagesKept) messages->notices.push_back(where + what);
      message += (message.empty() ? where : "; ") + what;
    };
    if (!st) {
      message = where + Cp1252ToUtf8(st.message);
      if (messages->failures.size() < kMessagesKept) messages->failures.push_back(message);
    } else if (line.cut) {
      notice("the line is over " + std::to_string(kMaxCaptionLine) + " bytes; the sign shows its start");
    } else if (replaced > 0) {
      notice("characters outside the host's character set (Windows-1252) are shown as '?'");
    }
    // The characters the sign shows blank, said for the first line that has
    // each set of them: a feed of a thousand lines with a colon says it once.
    if (const std::vector<std::string> blank = st ? ShownBlank(text) : std::vector<std::string>{};
        !blank.empty() && messages->blankSeen.insert(blank).second)
      notice(BlankNotice(blank) + " (the sign's font has " + kSignCharacters + ")");
    if (!message.empty()) session.SetMessage(message);
    if (session.onChange) session.onChange();
  });
}

int Serve(const Options& o, Session& session, const std::string& token) {
  HttpServer server;
  ServeApi api(session);
  ServerConfig config;
  config.bind = o.bind;
  config.port = static_cast<uint16_t>(o.port);
  config.token = token;
  config.page = kServePage;
  std::string error;
  if (!server.Start(config, [&api](HttpRequest request, Responder respond) { api.Handle(std::move(request), std::move(respond)); },
                    &error)) {
    Say(error);
    return 1;
  }
  // The address on a line of its own on stdout, so a script that asked for
  // port 0 can read which one it got.
  std::cout << "http://" << UrlHost(o.bind) << ":" << server.port() << "/" << std::endl;

  CaptionFeed captions;
  if (!o.captionFrom.empty() && !captions.Open(o.captionFrom, &error)) {
    Say(error);
    return 1;
  }
  if (o.captionFrom == "-" && o.display == DisplayKind::Terminal) (void)ReattachTerminalInput();
  std::unique_ptr<ProgramDisplay> inner = o.display == DisplayKind::Terminal ? MakeTerminalDisplay(session)
                                          : o.display == DisplayKind::Window ? LoadWindowDisplay(session, o.scale ? o.scale : 3)
                                                                             : MakeNullDisplay();
  FrameTap tap(session, server, std::move(inner));
  if (!tap.Open(&error)) {
    Say(error);
    return 1;
  }
  platform::SetDisplayDriver(&tap);
  session.InstallKeys();
  CaptionMessages messages;
  if (!o.captionFrom.empty()) StartCaptions(captions, session, o.captionFrom, &messages);

  if (o.forMs)
    (void)platform::RunUntil(platform::Now() + *o.forMs);
  else
    (void)platform::RunForever();

  captions.Stop();
  server.Stop();
  platform::SetKeyFilter(nullptr);
  platform::SetDisplayDriver(nullptr);
  tap.Close();
  for (const std::string& n : messages.notices) Say(n);
  for (const std::string& f : messages.failures) Say(f);
  return messages.failures.empty() ? 0 : 1;
}

}  // namespace vk::app
