// The API's routes. Property values travel as JSON strings, numbers and
// Booleans and reach the host as its text (Windows-1252, True/False), as the
// command line's do; what the host holds comes back typed by the property's
// kind, so a Caption of "12" stays a string.
//
// A change is checked whole before anything is stored, then stored as one
// batch: the control gets one property change for the whole request. Should
// the control still refuse a value, the values stored before it are put
// back inside the same batch, so a refused request leaves the control as it
// was.
#include "vantik/serve/serve_api.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>

#include "vantik/cli.hpp"

namespace vk::app {
namespace {

using Json = nlohmann::ordered_json;

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

HttpReply JsonReply(int status, const Json& j) { return {status, "application/json", Dump(j), {}}; }

HttpReply PropertyError(const std::string& message, const std::string& property) {
  return JsonReply(422, Json{{"error", message}, {"property", property}});
}

// A host value as JSON, by the property's kind.
Json Typed(HCTL c, const host::PropertyInfo& p, const std::string& text) {
  const bool isText = p.standard && (p.standardNumber == VBSP_CAPTION || p.standardNumber == VBSP_NAME);
  if (isText) return Cp1252ToUtf8(text);
  const bool isBool = p.standard ? (p.standardNumber == VBSP_ENABLED || p.standardNumber == VBSP_VISIBLE) : p.dataType == DT_BOOL;
  if (isBool) return host::GetBoolProperty(c, p.name).value_or(false);
  if (std::optional<int32_t> v = host::GetIntProperty(c, p.name)) return *v;
  return Cp1252ToUtf8(text);
}

Json ControlJson(HCTL c) {
  const host::ControlClass* cls = host::ClassOf(c);
  Json props = Json::object();
  for (const host::PropertyInfo& p : cls->properties)
    if (std::optional<std::string> text = host::GetProperty(c, p.name)) props[p.name] = Typed(c, p, *text);
  return Json{{"name", Cp1252ToUtf8(host::GetProperty(c, "Name").value_or(""))}, {"class", cls->className}, {"properties", props}};
}

Json Rate(double columnsPerSecond) { return columnsPerSecond >= 0 ? Json(columnsPerSecond) : Json(nullptr); }

Json FormJson(const Session& session) {
  Json form = Json::object();
  for (const char* name : {"Caption", "Left", "Top", "Width", "Height"}) {
    const std::string text = host::GetFormProperty(session.form(), name).value_or("");
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    form[name] = std::string_view(name) != "Caption" && !text.empty() && *end == '\0' ? Json(v) : Json(Cp1252ToUtf8(text));
  }
  // Each sign with its own measured rate; the form's is that of the sign
  // the program drives (--control).
  Json controls = Json::array();
  const std::vector<HCTL> signs = session.controls();
  for (HCTL c : host::Controls(session.form())) {
    controls.push_back(ControlJson(c));
    if (std::find(signs.begin(), signs.end(), c) != signs.end())
      controls.back()["columnsPerSecond"] = Rate(session.measuredRate(c));
  }
  return Json{{"form", form},
              {"controls", controls},
              {"columnsPerSecond", Rate(session.measuredRate())},
              {"aboutOpen", platform::ModalDepth() > 0}};
}

// A request's body as JSON, refused (400) when it is malformed or nests
// deeper than kMaxJsonDepth: what the API takes is flat, and a value nested
// thousands deep would cost a stack frame a level wherever it is walked.
std::optional<HttpReply> ParseBody(const std::string& body, Json* j) {
  bool tooDeep = false;
  const Json::parser_callback_t limit = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && depth >= kMaxJsonDepth)
      tooDeep = true;
    return !tooDeep;
  };
  *j = Json::parse(body, limit, false);
  if (tooDeep) return ErrorReply(400, "the body's JSON is nested too deep (more than " + std::to_string(kMaxJsonDepth) + " levels)");
  if (j->is_discarded()) return ErrorReply(400, "the body is no well-formed JSON (in UTF-8)");
  return std::nullopt;
}

}  // namespace

std::string ControlState(HCTL c) { return Dump(ControlJson(c)); }

std::optional<HttpReply> ReadChanges(const std::string& body, std::vector<std::pair<std::string, std::string>>* values,
                      std::vector<std::string>* replacedIn) {
  Json j;
  if (std::optional<HttpReply> bad = ParseBody(body, &j)) return bad;
  if (!j.is_object()) return ErrorReply(400, "the body must be a JSON object of properties, such as {\"Caption\": \"Hi\"}");
  for (const auto& [name, v] : j.items()) {
    std::string text;
    if (v.is_string()) {
      int replaced = 0;
      text = Utf8To1252(v.get<std::string>(), &replaced);
      if (replaced > 0) replacedIn->push_back(name);
    } else if (v.is_boolean()) {
      text = v.get<bool>() ? "True" : "False";
    } else if (v.is_number_integer()) {
      text = v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
    } else {
      // The value is named by its kind, never quoted: quoting would walk
      // whatever the client nested in it.
      const char* kind = v.is_number() ? "a number with a fraction" : v.is_null() ? "null" : v.is_array() ? "an array" : "an object";
      return PropertyError("the value of " + name + " must be a string, a whole number or true/false, not " + kind, name);
    }
    values->emplace_back(name, text);
  }
  return std::nullopt;
}

std::optional<HttpReply> CheckChanges(HCTL c, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, text] : values)
    if (host::Status st = host::CheckPropertyValue(c, name, text); !st) return PropertyError(Cp1252ToUtf8(st.message), st.property);
  return std::nullopt;
}

HttpReply ApplyChanges(Session& session, HCTL c, const std::vector<std::pair<std::string, std::string>>& values,
                       const std::vector<std::string>& replacedIn) {
  if (std::optional<HttpReply> bad = CheckChanges(c, values)) return *bad;
  // The control keeps its LED look while it flashes: a LedType change made
  // while Flash is on and stays on shows only once Flash goes off.
  const bool flashingBefore = host::GetProperty(c, "Flash") == std::optional<std::string>("True");
  if (!values.empty()) {
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& [name, text] : values)
      if (std::optional<std::string> old = host::GetProperty(c, name)) before.emplace_back(name, *old);
    host::BeginBatch(c);  // the outer batch: the one property change
    host::Status st = host::Status::Ok();
    if (c == session.control()) {
      st = session.Apply(values);
      if (!st) (void)session.Apply(before);
    } else {
      for (const auto& [name, text] : values)
        if (st = host::SetProperty(c, name, text); !st) break;
      if (!st)
        for (const auto& [name, text] : before) (void)host::SetProperty(c, name, text);
    }
    host::EndBatch(c);
    if (!st) return PropertyError(Cp1252ToUtf8(st.message), st.property);
  }
  Json answer = ControlJson(c);
  // What the command line says of such a caption, said here too.
  std::string notice;
  if (!replacedIn.empty()) {
    std::string list;
    for (const std::string& n : replacedIn) list += (list.empty() ? "" : ", ") + n;
    notice = "characters outside the host's character set (Windows-1252) are shown as '?' in " + list;
  }
  for (const auto& [name, text] : values) {
    if (!EqualsNoCase(name, "Caption") || host::ClassOf(c) != session.controlClass()) continue;
    if (const std::vector<std::string> blank = ShownBlank(text); !blank.empty())
      notice += (notice.empty() ? "" : "; ") + BlankNotice(blank) + " in Caption (the sign's font has " + kSignCharacters + ")";
  }
  const bool flashingAfter = host::GetProperty(c, "Flash") == std::optional<std::string>("True");
  for (const auto& [name, text] : values) {
    if (!EqualsNoCase(name, "LedType") || !flashingBefore || !flashingAfter) continue;
    notice += (notice.empty() ? "" : "; ") + std::string("LedType ") + host::GetProperty(c, "LedType").value_or(text) +
              " shows when Flash goes off: the sign keeps its LED look while it flashes";
  }
  if (!notice.empty()) answer["notice"] = notice;
  return JsonReply(200, answer);
}

HCTL ResolveControl(const Session& session, std::string_view name, std::string* error) {
  return session.FindControl(name, error);
}

platform::Image CaptureOf(const Session& session, CaptureKind kind) {
  switch (kind) {
    case CaptureKind::Control: return platform::CaptureWindow(session.controlWindow());
    case CaptureKind::Form: return platform::CaptureWindow(session.formWindow(), true);
    case CaptureKind::Screen: return platform::CaptureScreen();
  }
  return {};
}

// ---- the API's routes, each on the server's thread ------------------------------

namespace {

using Work = std::function<HttpReply()>;

// Runs `work` on the loop and answers with what it gives.
void OnLoop(const Responder& respond, Work work) {
  platform::RunOnLoop([respond, work = std::move(work)] { respond(work()); });
}

void Keys(Session& session, const HttpRequest& req, const Responder& respond) {
  Json j;
  if (std::optional<HttpReply> bad = ParseBody(req.body, &j)) return respond(*bad);
  if (!j.is_object() || !j.contains("key") || !j["key"].is_string())
    return respond(ErrorReply(400, "the body must be {\"key\": NAME}, such as {\"key\": \"Enter\"}"));
  const std::string name = j["key"].get<std::string>();
  const std::optional<Key> key = ParseKeyName(name);
  if (!key) return respond(PropertyError("'" + name.substr(0, 40) + "' is no key name; the keys are " + KnownKeyNames(), "key"));
  OnLoop(respond, [&session, k = *key, name] {
    if (host::Status st = session.FormKey(k); !st) return ErrorReply(409, st.message);
    return JsonReply(200, Json{{"key", name}});
  });
}

void Click(Session& session, const HttpRequest& req, const Responder& respond) {
  // A click on the picture the page shows: x and y in its pixels, of the
  // capture it names (the sign, the form with its frame, the screen).
  Json j;
  if (std::optional<HttpReply> bad = ParseBody(req.body, &j)) return respond(*bad);
  auto coordinate = [&](const char* key) -> std::optional<int> {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return std::nullopt;
    const auto v = j[key].get<int64_t>();
    if (v < 0 || v > 32767) return std::nullopt;
    return static_cast<int>(v);
  };
  const std::optional<int> x = coordinate("x"), y = coordinate("y");
  const std::string captureName = j.is_object() && j.contains("capture") && j["capture"].is_string()
                                      ? j["capture"].get<std::string>() : "control";
  if (!x || !y || (captureName != "control" && captureName != "form" && captureName != "screen"))
    return respond(ErrorReply(400, "the body must be {\"x\": X, \"y\": Y, \"capture\": \"control\", \"form\" or "
                                   "\"screen\"}, with X and Y pixels of that picture from 0 to 32767"));
  OnLoop(respond, [&session, px = *x, py = *y, captureName] {
    RECT r{};
    if (captureName == "form") GetWindowRect(session.formWindow(), &r);
    if (captureName == "control") GetWindowRect(session.controlWindow(), &r);
    platform::InjectClick(r.left + px, r.top + py);
    return JsonReply(200, Json{{"x", px}, {"y", py}, {"capture", captureName}});
  });
}

void About(Session& session, const std::string& name, const Responder& respond) {
  // Answered before the box opens: the box runs its own loop until a
  // person (or a key sent here) closes it.
  platform::RunOnLoop([&session, name, respond] {
    std::string why;
    const HCTL c = ResolveControl(session, name, &why);
    if (!c) return respond(ErrorReply(404, why));
    const host::ControlClass* cls = host::ClassOf(c);
    const bool hasAbout = std::any_of(cls->properties.begin(), cls->properties.end(),
                                      [](const host::PropertyInfo& p) { return EqualsNoCase(p.name, "About"); });
    if (!hasAbout) return respond(PropertyError(name + " has no About box", "About"));
    if (platform::ModalDepth() > 0) return respond(ErrorReply(409, "the About box is already open"));
    respond(JsonReply(200, Json{{"aboutOpen", true}}));
    (void)host::PopUp(c, "About");
  });
}

void GetControl(Session& session, const std::string& name, const Responder& respond) {
  OnLoop(respond, [&session, name] {
    std::string why;
    const HCTL c = ResolveControl(session, name, &why);
    return c ? JsonReply(200, ControlJson(c)) : ErrorReply(404, why);
  });
}

void PatchControl(Session& session, const std::shared_ptr<ServeApi::Paces>& paces, const HttpRequest& req, const Responder& respond) {
  const std::string& name = req.name;
  auto values = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
  auto replacedIn = std::make_shared<std::vector<std::string>>();
  if (std::optional<HttpReply> bad = ReadChanges(req.body, values.get(), replacedIn.get())) return respond(*bad);
  platform::RunOnLoop([&session, paces, name, values, replacedIn, respond] {
    std::string why;
    const HCTL c = ResolveControl(session, name, &why);
    if (!c) return respond(ErrorReply(404, why));
    auto apply = [&session, paces, c, values, replacedIn, respond] {
      if (!host::ClassOf(c)) {
        paces->erase(c);
        return respond(ErrorReply(404, "the sign is gone"));
      }
      HttpReply reply = ApplyChanges(session, c, *values, *replacedIn);
      if (reply.status == 200) {
        ServeApi::Pace& p = (*paces)[c];
        p.applied = true;
        p.lastApplied = platform::Now();
      }
      respond(std::move(reply));
    };
    // One change a step, and a little more, so the step due first comes
    // before the next change restarts the timer.
    constexpr uint32_t kGapMs = kColumnMs + 1;
    ServeApi::Pace& p = (*paces)[c];
    if (p.waiting.empty() && (!p.applied || platform::Now() - p.lastApplied >= kGapMs)) return apply();
    p.waiting.push_back(std::move(apply));
    if (p.waiting.size() > 1) return;  // the step after is asked for already
    platform::ScheduleAt(p.lastApplied + kGapMs, [paces, c] {
      for (auto& change : std::exchange((*paces)[c].waiting, {})) change();
    });
  });
}

}  // namespace

// The server matched the route (MatchRoute): one address, one function.
void ServeApi::Handle(HttpRequest req, Responder respond) {
  Session& session = session_;
  if (req.route != ServeRoute::None && !RouteTakes(req.route, req.method)) return respond(MethodNotAllowed(RouteMethods(req.route)));
  switch (req.route) {
    case ServeRoute::Form: return OnLoop(respond, [&session] { return JsonReply(200, FormJson(session)); });
    case ServeRoute::Keys: return Keys(session, req, respond);
    case ServeRoute::Click: return Click(session, req, respond);
    case ServeRoute::Control: return req.method == "GET" ? GetControl(session, req.name, respond) : PatchControl(session, paces_, req, respond);
    case ServeRoute::About: return About(session, req.name, respond);
    case ServeRoute::None:
    case ServeRoute::Page:
    case ServeRoute::Snapshot:
    case ServeRoute::Stream: break;  // the server's own, or none
  }
  respond(ErrorReply(404, "no such address: " + req.path.substr(0, 200)));
}

// ---- FrameTap ----------------------------------------------------------------

FrameTap::FrameTap(Session& session, HttpServer& server, std::unique_ptr<ProgramDisplay> inner)
    : session_(session), server_(server), inner_(std::move(inner)) {
  server_.SetCaptureSource([this](CaptureKind kind) { platform::RunOnLoop([this, kind] { Capture(kind, std::chrono::steady_clock::now()); }); });
}

FrameTap::~FrameTap() { server_.SetCaptureSource(nullptr); }

// The loop only copies the pixels; the server's thread encodes them.
void FrameTap::Capture(CaptureKind kind, std::chrono::steady_clock::time_point paintedAt) {
  server_.PublishCapture(kind, painted_, paintedAt, std::make_shared<const platform::Image>(CaptureOf(session_, kind)));
}

void FrameTap::Present() {
  const auto paintedAt = std::chrono::steady_clock::now();
  if (inner_) inner_->Present();
  ++painted_;
  server_.Painted(painted_);
  // Measured here whatever the display: the null display measures nothing,
  // and the API reports the rates. Only presents of a tick's drawing count,
  // each sign's for its own rate, as in the terminal and the window, so keys
  // and API calls that repaint do not raise the figure.
  rates_.Presented(MonotonicMs());
  UpdateRate();
  for (CaptureKind kind : {CaptureKind::Control, CaptureKind::Form, CaptureKind::Screen})
    if (server_.Watched(kind)) Capture(kind, paintedAt);
}

// Also between paints: a sign that stopped (the About box, a disabled sign)
// paints nothing, and its rate falls to 0 all the same.
void FrameTap::UpdateRate() {
  rates_.Update(MonotonicMs(), session_.signWindows(), [this](HWND w, double r) { session_.SetSignRate(w, r); });
}

void FrameTap::Poll(int timeoutMs) {
  UpdateRate();
  if (inner_) return inner_->Poll(timeoutMs);
  std::unique_lock lock(mutex_);
  woken_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return wake_; });
  wake_ = false;
}

void FrameTap::Wake() {
  if (inner_) return inner_->Wake();
  std::lock_guard lock(mutex_);
  wake_ = true;
  woken_.notify_one();
}

}  // namespace vk::app
