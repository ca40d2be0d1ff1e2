// The designer's routes. Every class and property the page shows comes from
// the host (the model's property list, the host's standard properties),
// typed by kind so the page picks the field: "text", "integer", "boolean",
// "enum" (a drop-down of the value texts), "popup" (an enumerated property
// with one value text and nothing to choose: the "..." button that asks the
// control for its pop-up) and "readonly".
#include "design_api.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "vantik/cli.hpp"
#include "vantik/host.hpp"
#include "vantik/host_design.hpp"
#include "vantik/platform.hpp"

namespace vk::app {
namespace {

using Json = nlohmann::ordered_json;

// Invalid UTF-8 in a string is written as the replacement character; with the library's default
// handler dump would throw, and the request would end without its answer.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }
HttpReply JsonReply(int status, const Json& j) { return {status, "application/json", Dump(j), {}}; }
// `field` goes out as "property", so the page can tie the message to one input; callers pass an
// empty one when the fault fits no field.
HttpReply Refused(int status, const std::string& message, const std::string& field) {
  return JsonReply(status, Json{{"error", message}, {"property", field}});
}

// ASCII names that differ in case are equal. The cast to unsigned char is needed because tolower
// is undefined for the negative values a plain char can have with accented letters.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Kind(const host::ControlClass& cls, const host::PropertyInfo& p) {
  return host::KindName(host::KindOf(cls, p));
}

// A value text as a person reads it: without the blank it starts with.
std::string Shown(const std::string& text) {
  // Blanks go, tabs stay; a text of nothing but blanks becomes empty.
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return Cp1252ToUtf8(text.substr(start));
}

// Turns a property's text into the JSON type the page expects, and falls back to a string when the
// text is no whole number. For a kind such as "integer", "12" becomes the number 12, while "1 -
// Single" stays a string because strtol stops at the blank. A "text" property is returned first,
// so a caption of "12" is not made a number.
Json Typed(const std::string& kind, const std::string& text) {
  if (kind == "text") return Cp1252ToUtf8(text);
  // "True" must match exactly, but "-1" need only begin the text, so "-1 - True" is true as well.
  // Anything else, "0" or an empty text included, is false.
  if (kind == "boolean") return text == "True" || text.rfind("-1", 0) == 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The empty text needs its own test: strtol would leave `end` on the terminating zero and it
  // would pass as the number 0.
  const bool number = !text.empty() && end && *end == '\0';
  if (kind == "colour" && number) {
    // As the form file and a person write it: &H00BBGGRR&, &H800000xx&.
    char hex[16];
    // The cast shows a negative colour by its 32 bits: 255 gives &H000000FF&, and -2147483643
    // gives &H80000005&. The result is 11 characters and a zero, which fits the 16.
    std::snprintf(hex, sizeof hex, "&H%08X&", static_cast<unsigned>(v));
    return hex;
  }
  if (number) return v;
  return Cp1252ToUtf8(text);
}

Json ClassJson(const host::ControlClass& cls) {
  Json props = Json::array();
  for (const host::PropertyInfo& p : cls.properties) {
    const std::string kind = Kind(cls, p);
    Json prop{{"name", p.name}, {"index", p.index}, {"kind", kind}, {"standard", p.standard}, {"saved", p.saved}};
    // A standard property has no default in this list; null says so, where an empty string would
    // read as a default that is empty.
    prop["default"] = p.standard ? Json(nullptr) : Json(p.defaultValue);
    Json texts = Json::array();
    for (const std::string& t : p.valueTexts) texts.push_back(Shown(t));
    prop["valueTexts"] = texts;
    prop["enumMax"] = p.enumMax;
    props.push_back(prop);
  }
  return Json{{"name", cls.className},
              {"defaultName", cls.defaultName},
              {"toolbox", cls.toolboxBitmap ? Json("/api/toolbox/" + cls.className + ".png") : Json(nullptr)},
              {"container", host::HoldsControls(cls)},
              {"properties", props}};
}

// Where the form's client area starts on the screen: its frame is as thick
// at the bottom as at the sides, and the rest of the height is the caption.
std::pair<int, int> ClientOrigin(HWND form) {
  // A client rectangle starts at 0,0, so its right and bottom are its width and height. With an
  // outer window of 208 by 234 and a client area of 200 by 200, the border is (208 - 200) / 2 = 4
  // and the caption 234 - 200 - 4 = 30, so the client area starts 4 right of and 30 below the
  // window's corner.
  RECT outer{}, client{};
  GetWindowRect(form, &outer);
  GetClientRect(form, &client);
  const int border = ((outer.right - outer.left) - client.right) / 2;
  const int caption = (outer.bottom - outer.top) - client.bottom - border;
  return {outer.left + border, outer.top + caption};
}

Json ClientJson(HWND hwnd) {
  const auto [x, y] = ClientOrigin(hwnd);
  return Json{{"x", x}, {"y", y}};
}

// An element of a control array is told from its siblings by its index, as in "Lamp(2)". FindNamed
// compares with the same spelling, so what names a control in the JSON is also what an address
// under /api/controls/ uses.
std::string ControlName(HCTL c) {
  std::string name = host::GetProperty(c, "Name").value_or("");
  if (const std::optional<int> index = host::ControlIndex(c)) name += "(" + std::to_string(*index) + ")";
  return name;
}

// A window's place and size on the screen, in pixels.
Json RectJson(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return Json{{"x", r.left}, {"y", r.top}, {"width", r.right - r.left}, {"height", r.bottom - r.top}};
}

// How a container's children's Left, Top, Width and Height become pixels.
Json UnitsJson(host::FormId form, HCTL container) {
  const host::ContainerUnits u = host::UnitsOf(form, container);
  return Json{{"x", u.unitsX}, {"y", u.unitsY}, {"left", u.left}, {"top", u.top}};
}

// Must run on the loop, like the other functions here that ask the host. A property the host gives
// no value for is left out of "properties" altogether, so a reader must not count on finding every
// name the class lists. "parent" is null for a control that sits directly on the form.
Json ControlJson(HCTL c) {
  const host::ControlClass* cls = host::ClassOf(c);
  Json props = Json::object();
  for (const host::PropertyInfo& p : cls->properties)
    if (std::optional<std::string> text = host::GetProperty(c, p.name)) props[p.name] = Typed(Kind(*cls, p), *text);
  const std::vector<std::string> around = host::EnclosingBlocks(c);
  const HCTL parent = host::ContainerOf(c);
  Json out{{"name", Cp1252ToUtf8(ControlName(c))},
           {"class", cls->className},
           {"container", around.empty() ? Json(nullptr) : Json(Cp1252ToUtf8(around.back()))},
           {"parent", parent ? Json(Cp1252ToUtf8(ControlName(parent))) : Json(nullptr)},
           {"rect", RectJson(host::ControlWindow(c))},
           {"client", ClientJson(host::ControlWindow(c))},
           {"properties", props}};
  // The units are given for classes that can hold controls, since they serve to place what is
  // inside, not the control itself.
  if (host::HoldsControls(*cls)) out["units"] = UnitsJson(host::FormOfControl(c), c);
  return out;
}

// The form's controls as they are painted: each container, then what it
// holds, siblings back to front; the last one a point falls in is the one
// on top there.
std::vector<HCTL> PaintOrder(host::FormId f) {
  // Groups the controls by holder, 0 being the form, and then walks the groups depth first.
  // Siblings keep the order host::Controls gives them. If the form holds A and B, and A holds C,
  // the result is A, C, B.
  std::map<HCTL, std::vector<HCTL>> inside;
  for (HCTL c : host::Controls(f)) inside[host::ContainerOf(c)].push_back(c);
  std::vector<HCTL> out;
  // Each entry is a holder and the position of its next child to visit, which takes the place of
  // recursion.
  std::vector<std::pair<HCTL, size_t>> stack{{0, 0}};
  while (!stack.empty()) {
    auto& [holder, next] = stack.back();
    const std::vector<HCTL>& list = inside[holder];
    if (next >= list.size()) {
      stack.pop_back();
      continue;
    }
    // The control is copied and `next` stepped before the push below: emplace_back may move the
    // stack's storage, and the two references into it must not be used after that.
    const HCTL c = list[next++];
    out.push_back(c);
    // A control that holds nothing is pushed too; its list is empty, so it is popped on the next
    // turn.
    stack.emplace_back(c, 0);
  }
  return out;
}

// An open box's place on the screen and that of the button with the focus
// (OK, until a person moves it), so the page can say where a click goes.
Json BoxJson() {
  if (platform::ModalDepth() == 0) return nullptr;
  const HWND focus = GetFocus();
  HWND top = focus;
  while (top && GetParent(top)) top = GetParent(top);
  // A box can be open with no window having the focus; the answer is then null, though "aboutOpen"
  // in the form's JSON is true.
  if (!top) return nullptr;
  return Json{{"rect", RectJson(top)}, {"focus", RectJson(focus)}};
}

// The whole state the page draws from, put together on the loop in one go so that its parts agree.
// Routes that change the form answer with it too, which spares the page a second request.
Json FormJson(const DesignState& d) {
  const host::FormId f = d.form();
  Json form = Json::object();
  for (const std::string& name : host::FormPropertyNames())
    form[name] = Typed(name == "Caption" ? "text" : "integer", host::GetFormProperty(f, name).value_or(""));
  Json controls = Json::array();
  for (HCTL c : PaintOrder(f)) controls.push_back(ControlJson(c));
  const auto [ox, oy] = ClientOrigin(host::FormWindow(f));
  RECT client{};
  GetClientRect(host::FormWindow(f), &client);
  const std::string file = d.path().empty() ? "(new form)" : d.path();
  return Json{{"path", d.path().empty() ? Json(nullptr) : Json(Cp1252ToUtf8(d.path()))},
              {"title", Cp1252ToUtf8(file) + (d.modified() ? " *" : "")},
              {"modified", d.modified()},
              {"version", d.version()},
              {"canUndo", d.CanUndo()},
              {"canRedo", d.CanRedo()},
              {"aboutOpen", platform::ModalDepth() > 0},
              {"box", BoxJson()},
              {"running", d.running()},
              {"recoveryOffered", d.recoveryOffered()},
              {"grid", host::DesignGrid()},
              {"snap", d.snap()},
              {"twipsPerPixel", host::kTwipsPerPixel},
              {"client", Json{{"x", ox}, {"y", oy}, {"width", client.right}, {"height", client.bottom}}},
              {"units", UnitsJson(f, 0)},
              {"form", form},
              {"controls", controls}};
}

// The control of the form that `name` names: "Name" (any case), or
// "Name(Index)" for an element of a control array.
HCTL FindNamed(const DesignState& d, const std::string& name, std::string* error) {
  // The name of an array without an index finds nothing: "Lamp" does not match "Lamp(0)". Exactly
  // one match counts, otherwise `error` is set and 0 returned.
  std::vector<HCTL> found;
  for (HCTL c : host::Controls(d.form())) {
    const std::string plain = host::GetProperty(c, "Name").value_or("");
    if (SameName(ControlName(c), name) || (SameName(plain, name) && !host::ControlIndex(c))) found.push_back(c);
  }
  if (found.size() == 1) return found.front();
  *error = "no control of the form is named \"" + name.substr(0, 80) + "\"";
  return 0;
}

// The control that is to hold another: 0 for the form itself, named by its
// own name or by nothing, else the control of that name.
std::optional<HCTL> HolderNamed(const DesignState& d, const std::string& name, std::string* error) {
  // Two kinds of nothing must be kept apart here: an optional that holds 0 is the form, an empty
  // optional is a name that was not found. Callers have to test the optional, not the handle in
  // it.
  if (name.empty() || SameName(name, host::FormName(d.form()))) return HCTL{0};
  if (const HCTL c = FindNamed(d, name, error)) return c;
  return std::nullopt;
}

// The control of the form that has the name (without regard to case),
// whether it is an element of an array.
struct TakenBy {
  std::string name;
  std::string className;
  // True when the control found already has an index, in which case a further element needs no
  // question.
  bool array = false;
};
// Compares names without their index, so the element "Lamp(2)" takes the name "Lamp". An empty
// name is never taken, which leaves the choice of a name to the host.
std::optional<TakenBy> NameTakenBy(const DesignState& d, const std::string& name) {
  if (name.empty()) return std::nullopt;
  for (HCTL c : host::Controls(d.form())) {
    const std::string plain = host::GetProperty(c, "Name").value_or("");
    if (SameName(plain, name)) return TakenBy{plain, host::ClassOf(c)->className, host::ControlIndex(c).has_value()};
  }
  return std::nullopt;
}

// The class's own spelling, or the name as given when no class has it.
std::string ClassName(const std::string& name) {
  // Lets a request that writes the class in another case compare equal to the className of a
  // control already on the form.
  const host::ControlClass* cls = host::FindClass(name);
  return cls ? cls->className : name;
}

// A frame's screen must hold the form wherever it is moved or sized to.
void FitScreen(const DesignState& d) {
  // Measured from the window's right and bottom edges on the screen, so moving the form counts as
  // well as sizing it. With 8 pixels to spare, a right edge at 900 gives a width of 908, one at
  // 300 gives the least, 640, and one at 5000 the most, 4096.
  RECT r{};
  GetWindowRect(host::FormWindow(d.form()), &r);
  platform::SetScreenSize(std::clamp<int>(r.right + 8, 640, 4096), std::clamp<int>(r.bottom + 8, 480, 4096));
}

// An empty result means either that the field is absent, with `error` untouched, or that it is
// bad, with `error` set. A caller that treats the two differently must start with an empty `error`
// and look at it after the call.
std::optional<int> IntField(const Json& j, const char* name, std::string* error) {
  if (!j.contains(name)) return std::nullopt;
  const Json& v = j[name];
  // The range is checked in 64 bits before the value is narrowed to int, so 3000000000 is refused
  // and not wrapped. A number written with a fraction, even 10.0, is refused too.
  if (!v.is_number_integer() || v.get<int64_t>() < -1000000 || v.get<int64_t>() > 1000000) {
    *error = std::string(name) + " must be a whole number of twips";
    return std::nullopt;
  }
  return static_cast<int>(v.get<int64_t>());
}

enum class Route { Classes, Form, Controls, Control, About, ZOrder, Undo, Redo, Save, Recover, Click, Run, Toolbox, Serve };

// One address with the methods it takes. The list in `methods` is both searched by Takes and sent
// as it stands when the method is wrong, so its entries must be parted by exactly a comma and one
// blank.
struct RouteRow {
  const char* pattern;  // "*" stands for one segment of the path, "*.png" for one ending in .png
  Route route;
  const char* methods;
};

constexpr RouteRow kRoutes[] = {
    {"/api/classes", Route::Classes, "GET"},
    {"/api/form", Route::Form, "GET, PATCH"},
    {"/api/controls", Route::Controls, "POST"},
    {"/api/controls/*", Route::Control, "GET, PATCH, DELETE"},
    {"/api/controls/*/about", Route::About, "POST"},
    {"/api/controls/*/zorder", Route::ZOrder, "POST"},
    {"/api/undo", Route::Undo, "POST"},
    {"/api/redo", Route::Redo, "POST"},
    {"/api/save", Route::Save, "POST"},
    {"/api/recover", Route::Recover, "POST"},
    {"/api/click", Route::Click, "POST"},
    {"/api/run", Route::Run, "POST"},
    {"/api/toolbox/*.png", Route::Toolbox, "GET"},
    // As `vantik serve` answers them.
    {"/api/keys", Route::Serve, "POST"},
    {"/api/frame.png", Route::Serve, "GET"},
};

// Whether the path has the pattern's segments; the one "*" stands for is
// `captured` (without a ".png" the pattern names after it).
bool Matches(std::string_view pattern, std::string_view path, std::string* captured) {
  // Path and pattern are eaten one segment at a time, each with its leading slash, which is why
  // the search for the next slash starts at 1. Both must run out together: "/api/form/" leaves a
  // "/" over and does not match "/api/form".
  while (!pattern.empty() && !path.empty()) {
    const size_t pe = pattern.find('/', 1), se = path.find('/', 1);
    const std::string_view p = pattern.substr(0, pe), seg = path.substr(0, se);
    if (p.size() > 1 && p[1] == '*') {
      const std::string_view suffix = p.substr(2);
      if (seg.size() <= 1 + suffix.size() || seg.substr(seg.size() - suffix.size()) != suffix) return false;
      *captured = std::string(seg.substr(1, seg.size() - 1 - suffix.size()));
    } else if (p != seg) {
      return false;
    }
    pattern = pe == std::string_view::npos ? std::string_view{} : pattern.substr(pe);
    path = se == std::string_view::npos ? std::string_view{} : path.substr(se);
  }
  return pattern.empty() && path.empty();
}

// Compares whole entries, case included. In "GET, PATCH" the first entry ends at 3, and 3 + 2
// steps over the comma and the blank to "PATCH" at 5.
bool Takes(std::string_view methods, const std::string& method) {
  for (size_t at = 0; at < methods.size();) {
    const size_t end = std::min(methods.find(',', at), methods.size());
    if (methods.substr(at, end - at) == method) return true;
    at = end + 2;
  }
  return false;
}

const char* const kRunning = "the form is running: stop it (F5) to change it";
const char* const kBoxOpen = "the About box is open: close it (its OK button, or Enter) before changing the form";

}  // namespace

// Works in two halves. Finding the route and checking the body's shape happen at once, on the
// caller's thread; whatever touches the form, the host or the design's state goes into a closure
// that runs on the loop. Those closures copy what they need from the request, which may be gone by
// then, but refer to the design and the session, so both must outlive the queued work. Every path
// has to respond once.
void DesignApi::Handle(HttpRequest req, Responder respond) {
  DesignState& d = design_;
  Session& session = session_;
  // On the loop; a change is refused while a box is open.
  auto onLoop = [respond](std::function<HttpReply()> work) {
    // The answer is sent when `work` returns, so work that waits for a person must not go through
    // here.
    platform::RunOnLoop([respond, work = std::move(work)] { respond(work()); });
  };
  // The two tests are made on the loop just before the work, not when the request arrives, since a
  // box may open or a run start while it is queued. The screen is fitted after a success alone; a
  // refusal leaves its size as it was.
  auto change = [&d, onLoop](std::function<HttpReply()> work) {
    onLoop([&d, work = std::move(work)] {
      if (platform::ModalDepth() > 0) return ErrorReply(409, kBoxOpen);
      if (d.running()) return ErrorReply(409, kRunning);
      HttpReply reply = work();
      if (reply.status < 300) FitScreen(d);
      return reply;
    });
  };
  const std::string& path = req.path;
  const std::string& method = req.method;
  // Parsing does not throw: bad JSON comes back as a discarded value the routes must test for, and
  // an empty body counts as {}. It reads `req` by reference, so it has to be called before Handle
  // returns, not from a closure.
  auto body = [&req]() { return Json::parse(req.body.empty() ? std::string("{}") : req.body, nullptr, false); };
  const RouteRow* row = nullptr;
  std::string name;
  std::string allowed;
  for (const RouteRow& r : kRoutes) {
    std::string captured;
    if (!Matches(r.pattern, path, &captured)) continue;
    if (Takes(r.methods, method)) {
      row = &r;
      name = captured;
      break;
    }
    // The path fits but the method does not. Remembering this row's methods makes the answer to
    // DELETE on /api/form a 405 that allows "GET, PATCH", where an unknown path gets 404.
    allowed += (allowed.empty() ? "" : ", ") + std::string(r.methods);
  }
  if (row == nullptr) {
    if (!allowed.empty()) return respond(MethodNotAllowed(allowed));
    return respond(ErrorReply(404, "no such address: " + path.substr(0, 200)));
  }

  switch (row->route) {
    case Route::Classes:
      return onLoop([] {
        Json classes = Json::array();
        for (const host::ControlClass* cls : host::ToolboxClasses()) classes.push_back(ClassJson(*cls));
        Json formProps = Json::array();
        for (const std::string& name : host::FormPropertyNames())
          formProps.push_back(Json{{"name", name}, {"kind", name == "Caption" ? "text" : "integer"}});
        // The size of a control made without being drawn.
        const Json made{{"Width", host::kNewControlPlacement.width}, {"Height", host::kNewControlPlacement.height}};
        return JsonReply(200, Json{{"classes", classes}, {"form", Json{{"properties", formProps}}}, {"newControl", made}});
      });
    case Route::Form: {
      // Reading goes through onLoop, not change, so the page can still fetch the form while a box
      // is open or the form runs.
      if (method == "GET") return onLoop([&d] { return JsonReply(200, FormJson(d)); });
      const Json j = body();
      if (j.is_discarded() || !j.is_object())
        return respond(ErrorReply(400, "the body must be a JSON object of the form's properties"));
      // Kept as a list, not a map, so that the properties are set in the order the body gives
      // them.
      std::vector<std::pair<std::string, std::string>> values;
      for (const auto& [name, v] : j.items()) {
        if (v.is_string())
          values.emplace_back(name, Utf8To1252(v.get<std::string>()));
        else if (v.is_number_integer())
          values.emplace_back(name, std::to_string(v.get<int64_t>()));
        else
          return respond(Refused(422, "the value of " + name + " must be a string or a whole number", name));
      }
      // The body is applied as a whole or not at all. If Left is set and the host then refuses
      // Width, Left is put back from `before` and the 422 names Width. An unknown property takes
      // the same way out.
      return change([&d, values] {
        std::vector<std::pair<std::string, std::string>> before;
        for (const auto& [name, text] : values) {
          const std::optional<std::string> old = host::GetFormProperty(d.form(), name);
          host::Status st = old ? host::SetFormProperty(d.form(), name, text)
                                : host::Status::Error("a form has no property " + name.substr(0, 40));
          if (!st) {
            for (const auto& [n, t] : before) (void)host::SetFormProperty(d.form(), n, t);
            return Refused(422, Cp1252ToUtf8(st.message), name);
          }
          // `old` holds a value here: without one the status is an error, and the function has
          // returned above.
          before.emplace_back(name, *old);
        }
        // Called once for the whole body, after its last value is in, and not for a body that was
        // refused.
        d.Changed();
        return JsonReply(200, FormJson(d));
      });
    }
    case Route::Controls: {
      const Json j = body();
      if (j.is_discarded() || !j.is_object() || !j.contains("class") || !j["class"].is_string())
        return respond(ErrorReply(
            400, "the body must be {\"class\": CLASS, \"Left\": ..., \"Top\": ..., \"Width\": ..., \"Height\": ...}"));
      // Starts from the placement of a control made without being drawn; fields the body leaves
      // out keep those values.
      host::Placement at = host::kNewControlPlacement;
      std::string error;
      for (auto [name, field] :
           {std::pair{"Left", &at.left}, {"Top", &at.top}, {"Width", &at.width}, {"Height", &at.height}}) {
        if (std::optional<int> v = IntField(j, name, &error)) *field = *v;
        if (!error.empty()) return respond(Refused(422, error, name));
      }
      const std::string className = j["class"].get<std::string>();
      const std::string name =
          j.contains("Name") && j["Name"].is_string() ? Utf8To1252(j["Name"].get<std::string>()) : "";
      const std::string container =
          j.contains("container") && j["container"].is_string() ? j["container"].get<std::string>() : "";
      // A name that is taken: the host asks whether to make a control array
      // (true), or takes the next free name (false).
      if (j.contains("array") && !j["array"].is_boolean())
        return respond(Refused(422, "array must be true or false", "array"));
      // Three states: true, false, and not given, which means the user has not been asked yet.
      const std::optional<bool> array = j.contains("array") ? std::optional<bool>(j["array"].get<bool>()) : std::nullopt;
      return change([&d, at, className, name, container, array] {
        std::string why;
        const std::optional<HCTL> holder = HolderNamed(d, container, &why);
        if (!holder) return Refused(422, why, "container");
        std::string chosen = name;
        bool element = false;
        // The question of an array arises only when the name's holder is of the same class. A name
        // held by another class goes on to PlaceControl unchanged, and the host's answer decides.
        if (const std::optional<TakenBy> taken = NameTakenBy(d, name); taken && taken->className == ClassName(className)) {
          // Comparing with false matters: an optional that holds nothing is not equal to false,
          // whereas `!array` would be true for it and skip the question.
          if (array == false) {
            chosen.clear();
          } else if (array == true || taken->array) {
            element = true;
          } else {
            // Nothing has been placed at this point. The page can ask the user and send the same
            // request again with "array" set, which then takes one of the two branches above.
            return JsonReply(409, Json{{"error", "You already have a control named '" + Cp1252ToUtf8(taken->name) +
                                                     "'. Do you want to create a control array?"},
                                       {"property", "Name"},
                                       {"askArray", true}});
          }
        }
        host::PlaceResult placed = element ? host::PlaceArrayElement(d.form(), className, *holder, at, chosen)
                                           : host::PlaceControl(d.form(), className, *holder, at, chosen);
        if (!placed.status) {
          // The host gives a message but no field, so the field is found from its wording;
          // changing those messages changes which input the page marks. A "value of Width" in the
          // text overrides the earlier guesses.
          const std::string& m = placed.status.message;
          std::string field = m.find("class") != std::string::npos && m.find("no loaded module") != std::string::npos
                                  ? "class"
                              : m.find("name") != std::string::npos ? "Name"
                                                                    : "";
          for (const char* g : {"Left", "Top", "Width", "Height"})
            if (m.find(std::string("value of ") + g) != std::string::npos) field = g;
          return Refused(422, Cp1252ToUtf8(m), field);
        }
        d.Changed();
        return JsonReply(201, ControlJson(placed.hctl));
      });
    }
    case Route::About:
      // Answered before the box opens: it runs its own loop until it is
      // closed.
      return platform::RunOnLoop([&d, name, respond] {
        // Tested here because this work bypasses change, whose answer would wait until PopUp
        // returned, that is, until the box was closed.
        if (platform::ModalDepth() > 0) return respond(ErrorReply(409, "the About box is already open"));
        std::string why;
        const HCTL c = FindNamed(d, name, &why);
        if (!c) return respond(ErrorReply(404, why));
        const host::ControlClass* cls = host::ClassOf(c);
        // The first property of kind "popup" stands for the About box; a class without one gets
        // 422.
        const auto popup = std::find_if(cls->properties.begin(), cls->properties.end(),
                                        [cls](const host::PropertyInfo& p) { return Kind(*cls, p) == "popup"; });
        if (popup == cls->properties.end())
          return respond(Refused(422, name + " (" + cls->className + ") has no About box", "About"));
        respond(JsonReply(200, Json{{"aboutOpen", true}}));
        (void)host::PopUp(c, popup->name);
      });
    case Route::ZOrder: {
      const Json j = body();
      // A discarded body is no object, so bad JSON ends up as an empty `to` and is refused with
      // the same 400.
      const std::string to = j.is_object() && j.contains("to") && j["to"].is_string() ? j["to"].get<std::string>() : "";
      if (to != "front" && to != "back")
        return respond(ErrorReply(400, "the body must be {\"to\": \"front\"} or {\"to\": \"back\"}"));
      return change([&d, name, to] {
        std::string why;
        const HCTL c = FindNamed(d, name, &why);
        if (!c) return ErrorReply(404, why);
        if (host::Status st = host::SetZOrder(c, to == "front" ? host::ZOrder::Front : host::ZOrder::Back); !st)
          return ErrorReply(422, Cp1252ToUtf8(st.message));
        d.Changed();
        return JsonReply(200, FormJson(d));
      });
    }
    case Route::Control: {
      if (method == "GET") {
        return onLoop([&d, name] {
          std::string why;
          const HCTL c = FindNamed(d, name, &why);
          return c ? JsonReply(200, ControlJson(c)) : ErrorReply(404, why);
        });
      }
      if (method == "DELETE") {
        return change([&d, name] {
          std::string why;
          const HCTL c = FindNamed(d, name, &why);
          if (!c) return ErrorReply(404, why);
          if (host::Status st = host::DeleteControl(c); !st) return ErrorReply(422, Cp1252ToUtf8(st.message));
          d.Changed();
          return JsonReply(200, Json{{"deleted", Cp1252ToUtf8(name)}});
        });
      }
      // Shared pointers, because ReadChanges fills the lists now and the closure reads them after
      // Handle has returned.
      auto values = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
      auto replacedIn = std::make_shared<std::vector<std::string>>();
      if (std::optional<HttpReply> bad = ReadChanges(req.body, values.get(), replacedIn.get()))
        return respond(*bad);
      // Its container is no property of the control: taken first, then
      // the place the other values give is a place in the new container.
      std::optional<std::string> into;
      // The iterator moves on only when nothing was erased, since erase already returns the next
      // entry. If "Container" comes in more than one spelling, the last one counts.
      for (auto it = values->begin(); it != values->end();) {
        if (!SameName(it->first, "Container")) {
          ++it;
          continue;
        }
        into = it->second;
        it = values->erase(it);
      }
      return change([&d, &session, name, values, replacedIn, into] {
        std::string why;
        const HCTL c = FindNamed(d, name, &why);
        if (!c) return ErrorReply(404, why);
        if (into) {
          const std::optional<HCTL> holder = HolderNamed(d, *into, &why);
          if (!holder) return Refused(422, why, "Container");
          // The values are checked before the control is moved, so that one already known to be
          // bad is refused with the control still in its old container.
          if (std::optional<HttpReply> bad = CheckChanges(c, *values)) return *bad;
          if (host::Status st = host::SetContainer(c, *holder); !st) return Refused(422, Cp1252ToUtf8(st.message), "Container");
        }
        HttpReply reply = ApplyChanges(session, c, *values, *replacedIn);
        if (reply.status != 200) {
          // ApplyChanges can still refuse a value that passed the check. By then SetContainer has
          // moved the control, hence the Discard for a request that named a container.
          if (into) (void)d.Discard();
          return reply;
        }
        // An empty body is no change, but a move to another container is one even without any
        // other value.
        if (!values->empty() || into) d.Changed();
        // The control as the designer shows it, with what the change said.
        Json answer = ControlJson(c);
        // Of the reply ApplyChanges made, only a notice is carried over into the fuller answer; a
        // body that is no JSON object just adds none.
        const Json said = Json::parse(reply.body, nullptr, false);
        if (said.is_object() && said.contains("notice")) answer["notice"] = said["notice"];
        return JsonReply(200, answer);
      });
    }
    case Route::Undo:
    case Route::Redo: {
      const bool undo = row->route == Route::Undo;
      return change([&d, undo] {
        // Having nothing to undo or redo is a conflict with the present state, 409; a step that
        // exists but fails is 500.
        if (!(undo ? d.CanUndo() : d.CanRedo()))
          return ErrorReply(
              409, undo ? "there is nothing to undo: the form is as it was opened" : "there is nothing to redo");
        if (host::Status st = undo ? d.Undo() : d.Redo(); !st) return ErrorReply(500, Cp1252ToUtf8(st.message));
        return JsonReply(200, FormJson(d));
      });
    }
    case Route::Save: {
      const Json j = body();
      if (j.is_discarded() || !j.is_object())
        return respond(ErrorReply(400, "the body must be {} or {\"path\": FILE}"));
      // An empty path is refused so that an empty `target` can have one meaning below: the request
      // named no file.
      if (j.contains("path") && (!j["path"].is_string() || j["path"].get<std::string>().empty()))
        return respond(Refused(422, "path must be the name of a form file", "path"));
      const std::string target = j.contains("path") ? j["path"].get<std::string>() : "";
      // Anything but a true boolean counts as false, so the string "true" does not permit
      // overwriting.
      const bool overwrite = j.contains("overwrite") && j["overwrite"].is_boolean() && j["overwrite"].get<bool>();
      // Goes through onLoop, so an open box or a running form is not refused here as it is for a
      // change; Save's own outcome decides.
      return onLoop([&d, target, overwrite] {
        const SaveOutcome out = d.Save(target, overwrite);
        if (out.status != 200) {
          // The three flags let the page choose its next question without reading the message.
          return JsonReply(out.status, Json{{"error", out.message},
                                            {"property", "path"},
                                            {"exists", out.exists},
                                            {"changedOnDisk", out.changedOnDisk},
                                            {"needsPath", out.needsPath}});
        }
        return JsonReply(200, Json{{"saved", Cp1252ToUtf8(d.path())}, {"message", out.message}});
      });
    }
    case Route::Recover: {
      const Json j = body();
      if (j.is_discarded() || !j.is_object() || !j.contains("use") || !j["use"].is_boolean())
        return respond(ErrorReply(400, "the body must be {\"use\": true} or {\"use\": false}"));
      const bool use = j["use"].get<bool>();
      return change([&d, use] {
        if (host::Status st = d.Recover(use); !st) return ErrorReply(409, Cp1252ToUtf8(st.message));
        return JsonReply(200, FormJson(d));
      });
    }
    case Route::Click: {
      const Json j = body();
      std::string error;
      const std::optional<int> x = j.is_object() ? IntField(j, "x", &error) : std::nullopt;
      const std::optional<int> y = j.is_object() ? IntField(j, "y", &error) : std::nullopt;
      // A missing and a bad coordinate get the same answer. The message IntField leaves in `error`
      // speaks of twips, and these are pixels, so it is not passed on.
      if (!x || !y)
        return respond(ErrorReply(400, "the body must be {\"x\": X, \"y\": Y}, a point of the screen in pixels"));
      return onLoop([&d, x = *x, y = *y] {
        // At design time a click on the form selects; it reaches the
        // platform only for a box that is open, or a form that runs.
        if (platform::ModalDepth() == 0 && !d.running())
          return ErrorReply(409, "no box is open to take the click, and the form is not running");
        platform::InjectClick(x, y);
        return JsonReply(200, Json{{"clicked", Json{{"x", x}, {"y", y}}}});
      });
    }
    case Route::Run: {
      const Json j = body();
      if (j.is_discarded() || !j.is_object() || !j.contains("run") || !j["run"].is_boolean())
        return respond(ErrorReply(400, "the body must be {\"run\": true} or {\"run\": false}"));
      const bool run = j["run"].get<bool>();
      // Cannot use change, which refuses while the form runs and so would make stopping it
      // impossible. The test for an open box and the fitting of the screen are therefore done
      // here.
      return onLoop([&d, run] {
        if (platform::ModalDepth() > 0) return ErrorReply(409, kBoxOpen);
        if (host::Status st = d.Run(run); !st) return ErrorReply(500, Cp1252ToUtf8(st.message));
        FitScreen(d);
        return JsonReply(200, FormJson(d));
      });
    }
    case Route::Toolbox: {
      const std::string className = name;
      const std::string state = req.query.count("state") ? req.query.at("state") : "up";
      // The model names its first picture; the pressed one follows it, the
      // one for a monochrome screen is the fourth.
      const int step = state == "up" ? 0 : state == "down" ? 1 : state == "mono" ? 3 : -1;
      // An unknown state has become -1 and is refused before anything is queued.
      if (step < 0) return respond(ErrorReply(400, "state must be up, down or mono"));
      return onLoop([className, step] {
        const host::ControlClass* cls = host::FindClass(className);
        if (!cls)
          return ErrorReply(404, "no loaded module registers a control class \"" + className.substr(0, 80) + "\"");
        // Zero means the class has no picture, the same test by which ClassJson gives null for
        // "toolbox".
        if (!cls->toolboxBitmap) return ErrorReply(404, cls->className + " has no toolbox picture");
        // With a first picture numbered 100, "up" reads 100, "down" 101 and "mono" 103.
        std::string png = platform::EncodePng(platform::ResourceBitmap(cls->module, cls->toolboxBitmap + step));
        if (png.empty())
          return ErrorReply(404,
                            cls->className + " has no toolbox picture " + std::to_string(cls->toolboxBitmap + step));
        return HttpReply{200, "image/png", std::move(png), {}};
      });
    }
    case Route::Serve:
      // `path` and `method` refer into `req`, so neither may be used once it is moved away here.
      return serve_.Handle(std::move(req), std::move(respond));
  }
}

}  // namespace vk::app
