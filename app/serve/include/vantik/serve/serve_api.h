// serve_api.h: the JSON API of `vantik serve` and the frames it streams, on
// the platform's side.
//
// ServeApi answers the requests the server hands it: what needs no platform
// (the route, the JSON) is looked at on the server's thread; everything else
// goes to the loop through vk::platform::RunOnLoop and is answered from there
// once it was applied. No platform, host or control call happens anywhere
// else.
//
// FrameTap is the display driver the loop presents to while serving: it
// passes everything on to the display a person watches (if any), after each
// paint gives the server the pixels of each capture a client streams, and
// copies the pixels of a snapshot the server asks for; the server encodes
// them on its own thread.
//
// Errors: a request the API cannot do gets a status and {"error": "..."}
// (and "property" when one property is to blame); nothing is changed then.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantik/display.hpp"
#include "vantik/serve/http_server.h"
#include "vantik/session.hpp"

namespace vk::app {

// The sign of the session's form that `name` names ("Name" in any case, or
// "Name(Index)" for an element of a control array), or 0 with `error`
// saying why. The one place a name in an address is looked up.
[[nodiscard]] HCTL ResolveControl(const Session& session, std::string_view name, std::string* error);

// The sign as GET /api/controls/NAME answers it: {"name", "class",
// "properties"} as JSON text. On the loop.
[[nodiscard]] std::string ControlState(HCTL c);
// The body of a PATCH as (name, host text) pairs, in the order given, and
// the names whose text had characters Windows-1252 lacks; on any thread,
// before the loop sees it. nullopt: all well; else the refusal (400, or 422
// naming the property).
[[nodiscard]] std::optional<HttpReply> ReadChanges(const std::string& body, std::vector<std::pair<std::string, std::string>>* values,
                                                   std::vector<std::string>* replacedIn);
// On the loop: each value checked against its property, nothing stored;
// nullopt, or the refusal (422 naming the property).
[[nodiscard]] std::optional<HttpReply> CheckChanges(HCTL c, const std::vector<std::pair<std::string, std::string>>& values);
// On the loop: the whole change checked, then stored as one batch, as a
// PATCH does; 200 with the sign's JSON, or the refusal with nothing changed.
[[nodiscard]] HttpReply ApplyChanges(Session& session, HCTL c, const std::vector<std::pair<std::string, std::string>>& values,
                                     const std::vector<std::string>& replacedIn);

// The pixels of one capture (the caller's): the sign's window, the form with
// its frame, or the whole screen with any open dialog.
[[nodiscard]] platform::Image CaptureOf(const Session& session, CaptureKind kind);

class ServeApi {
 public:
  // The session must outlive every request the API was handed.
  explicit ServeApi(Session& session) : session_(session) {}
  // On the server's thread; answers through `respond`, from the loop.
  void Handle(HttpRequest request, Responder respond);

 private:
  Session& session_;
};

class FrameTap : public ProgramDisplay {
 public:
  // `inner` may be null (nothing shown here); the server and session must
  // outlive the tap.
  // It is the server's capture source while it lives.
  FrameTap(Session& session, HttpServer& server, std::unique_ptr<ProgramDisplay> inner);
  ~FrameTap() override;
  FrameTap(const FrameTap&) = delete;
  FrameTap& operator=(const FrameTap&) = delete;
  bool Open(std::string* error) override { return !inner_ || inner_->Open(error); }
  void Close() override {
    if (inner_) inner_->Close();
  }
  void Present() override;
  void Poll(int timeoutMs) override;
  void Wake() override;
  // Paints presented so far (one a scroll step on a running sign).
  [[nodiscard]] int64_t painted() const { return painted_; }

 private:
  void UpdateRate();
  // On the loop: the pixels of `kind` now, to the server.
  void Capture(CaptureKind kind, std::chrono::steady_clock::time_point paintedAt);

  Session& session_;
  HttpServer& server_;
  std::unique_ptr<ProgramDisplay> inner_;
  SignRates rates_;
  int64_t painted_ = 0;
  std::mutex mutex_;  // the wait without an inner display
  std::condition_variable woken_;
  bool wake_ = false;
};

}  // namespace vk::app
