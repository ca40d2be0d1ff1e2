// The session over the host. Sizes are set through the host's Width and
// Height properties (in twips, 15 a pixel) inside the same batch as the
// change that caused them, so the control still sees one property change.
#include "session.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "module_path.h"
#include "sign_font.h"
#include "text1252.h"

namespace vk::app {
namespace {

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

constexpr int kMargin = 8;  // pixels between a new form's edge and its sign

// A size in pixels as host twips. The host keeps sizes in 16 bits, so a sign
// wider than 2184 pixels (Length above 312 with the large LEDs) is cut
// there rather than keeping its old size.
int ClampTwips(int pixels) { return std::min(pixels * kTwipsPerPixel, 32767 / kTwipsPerPixel * kTwipsPerPixel); }

}  // namespace

// When the search path has an error, the platform's module path is left as it was and the caller
// gets the reason in *error.
bool UseModuleSearchPath(std::string* error) {
  ModuleSearch search = ModuleSearchPath(std::getenv("VANTIK_MODULE_PATH"), ProgramLibraryFolder());
  if (!search.error.empty()) {
    *error = search.error;
    return false;
  }
  platform::SetModulePath(std::move(search.folders));
  return true;
}

// Types 0 and 2 use a pitch of 4 x 5 pixels per LED, other values 7 x 8, and the sign is seven
// LEDs high: length 30 with type 1 gives 210 x 56. A length of 0 still gives a width of 1, so the
// window never has zero width.
std::pair<int, int> SignSizePixels(int length, int ledType) {
  const bool small = ledType == 0 || ledType == 2;
  const int pitchX = small ? 4 : 7;
  const int pitchY = small ? 5 : 8;
  return {std::max(1, length * pitchX), 7 * pitchY};
}

// Must succeed before the other methods are used, since they rely on the class_, form_ and
// control_ set here. The order is module, class, form, then the property options on top, so the
// command line overrides what a form file says.
bool Session::Start(const Options& options, std::string* error) {
  if (!UseModuleSearchPath(error)) return false;
  if (host::Status st = host::LoadControlModule("VANTIK"); !st) {
    *error = "cannot load the control module VANTIK: " + st.message;
    return false;
  }
  class_ = host::FindClass("Lumaro");
  if (!class_) {
    *error = "the module VANTIK registered no control class Lumaro";
    return false;
  }
  if (!options.form.empty()) {
    host::LoadResult loaded = host::LoadForm(options.form);
    if (!loaded.status) {
      *error = loaded.status.message;
      return false;
    }
    // Kept before the search for a sign below, so the caller can still print them when no sign is
    // found.
    for (const std::string& w : loaded.warnings) notices_.push_back(w);
    form_ = loaded.form;
    // The form may hold controls of other classes, before its sign too.
    for (HCTL c : host::Controls(form_)) {
      // The first Lumaro control in the host's order becomes the session's sign; further ones on
      // the form are left alone.
      if (host::ClassOf(c) == class_) {
        control_ = c;
        break;
      }
    }
    if (!control_) {
      *error = options.form + ": the form holds no Lumaro control to show";
      return false;
    }
    formPath_ = options.form;
    // A loaded form keeps the sizes it was saved with. Only a form made here follows its sign when
    // Length or LedType changes.
    autoSize_ = false;
  } else {
    form_ = host::NewForm("Form1");
    control_ = host::AddControl(form_, "Lumaro");
    if (!control_) {
      *error = "the host could not place a Lumaro control on a new form";
      return false;
    }
    autoSize_ = true;
  }
  std::vector<std::pair<std::string, std::string>> values;
  const PropertyOptions& p = options.props;
  if (p.caption) {
    int replaced = 0;
    values.emplace_back("Caption", Utf8To1252(*p.caption, &replaced));
    if (replaced > 0) replacedIn_.push_back("--caption");
  }
  // Options that were not given add nothing, so those properties keep the form's values or the
  // class defaults.
  if (p.length) values.emplace_back("Length", std::to_string(*p.length));
  if (p.ledType) values.emplace_back("LedType", std::to_string(*p.ledType));
  if (p.flash) values.emplace_back("Flash", *p.flash ? "True" : "False");
  if (p.enabled) values.emplace_back("Enabled", *p.enabled ? "True" : "False");
  if (autoSize_) {
    values.emplace_back("Left", std::to_string(kMargin * kTwipsPerPixel));
    values.emplace_back("Top", std::to_string(kMargin * kTwipsPerPixel));
  }
  if (!values.empty()) {  // a new form always has its Left and Top here
    // Passing autoSize_ as resize makes a new form fit its sign even when neither Length nor
    // LedType was given.
    host::Status st = Apply(values, autoSize_);
    if (!st) {
      *error = st.message;
      return false;
    }
  }
  SetFocus(controlWindow());
  return true;
}

// Stops at the first value the host refuses and returns that status; the values set before it stay
// set. The batch is ended in either case, because leaving it open would hold back later changes.
host::Status Session::Apply(const std::vector<std::pair<std::string, std::string>>& values, bool resize) {
  host::BeginBatch(control_);
  host::Status result = host::Status::Ok();
  for (const auto& [name, value] : values) {
    host::Status st = host::SetProperty(control_, name, value);
    if (!st) {
      result = st;
      break;
    }
    if (SameName(name, "Length") || SameName(name, "LedType")) resize = true;
  }
  if (autoSize_ && resize) {
    // Read back from the control rather than from values, since a change may name only one of the
    // two and the other has to come from what is set already.
    const auto [w, h] = SignSizePixels(GetInt("Length", 30), GetInt("LedType", 1));
    (void)host::SetProperty(control_, "Width", std::to_string(ClampTwips(w)));
    (void)host::SetProperty(control_, "Height", std::to_string(ClampTwips(h)));
  }
  host::EndBatch(control_);
  // FitForm measures the sign's window, so it has to wait until the batch that resizes the sign
  // has ended.
  if (autoSize_ && resize) FitForm();
  return result;
}

// Through the host's Width and Height, not by moving the window, so that
// the form's own properties (and a saved form) carry the size it shows.
void Session::FitForm() {
  const HWND form = formWindow();
  const HWND sign = controlWindow();
  RECT frame{}, client{}, signRect{};
  GetWindowRect(form, &frame);
  GetClientRect(form, &client);
  GetClientRect(sign, &signRect);
  // What the frame adds around the client area. A sign 210 pixels wide with a frame adding 2 gives
  // a form of 210 + 16 + 2 = 228 pixels, which is 3420 twips.
  const int extraW = (frame.right - frame.left) - (client.right - client.left);
  const int extraH = (frame.bottom - frame.top) - (client.bottom - client.top);
  const int w = signRect.right + 2 * kMargin + extraW;
  const int h = signRect.bottom + 2 * kMargin + extraH;
  (void)host::SetFormProperty(form_, "Width", std::to_string(ClampTwips(w)));
  (void)host::SetFormProperty(form_, "Height", std::to_string(ClampTwips(h)));
}

// A property that cannot be read gives an empty string, which GetInt turns into its fallback and
// GetBool into false.
std::string Session::Get(const std::string& name) const {
  return host::GetProperty(control_, name).value_or("");
}

// Reads the leading number and ignores what follows it, so a text such as "2 - x" gives 2. A text
// that doesn't start with a number gives the fallback.
int Session::GetInt(const std::string& name, int fallback) const {
  const std::string text = Trimmed(Get(name));
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() ? fallback : static_cast<int>(v);
}

bool Session::GetBool(const std::string& name) const {
  const std::string text = Trimmed(Get(name));
  // The rfind call tests only the start of the text, so anything beginning with -1 counts as true
  // as well.
  return SameName(text, "True") || text.rfind("-1", 0) == 0;
}

// Checks property names only. A value the control refuses shows up when the action runs, through
// the error callback of ScheduleScript.
std::vector<std::string> Session::CheckScript(const Script& script) const {
  std::vector<std::string> errors;
  for (const ScriptAction& a : script.actions) {
    if (a.kind != ScriptAction::Kind::SetProperty) continue;
    const bool known = std::any_of(class_->properties.begin(), class_->properties.end(),
                                   [&](const host::PropertyInfo& p) { return SameName(p.name, a.property); });
    if (!known) {
      std::string names;
      for (const host::PropertyInfo& p : class_->properties) names += (names.empty() ? "" : ", ") + p.name;
      errors.push_back(script.name + ":" + std::to_string(a.line) + ": " + class_->className + " has no property '" +
                       a.property + "' (it has " + names + ")");
    }
  }
  return errors;
}

host::Status Session::RunAction(const ScriptAction& action) {
  switch (action.kind) {
    case ScriptAction::Kind::SetProperty:
      return Apply({{action.property, action.value}});
    case ScriptAction::Kind::About:
      return host::PopUp(control_, "About");
    case ScriptAction::Kind::Key:
      // Injecting a key reports no failure of its own: whatever the key sets off, the action
      // counts as done.
      platform::InjectKey(action.key.virtualKey, action.key.modifiers, action.key.ch);
      return host::Status::Ok();
  }
  return host::Status::Ok();
}

void Session::ScheduleScript(const Script& script, std::function<void(const std::string&)> onError) {
  for (const ScriptAction& action : script.actions) {
    const std::string where = script.name + ":" + std::to_string(action.line) + ": ";
    // The event copies the action, its place in the script and the callback, so the Script may go
    // away before the event is due. The session itself is held by pointer and has to outlive the
    // events.
    platform::ScheduleAt(action.time, [this, action, where, onError] {
      host::Status st = RunAction(action);
      if (!st && onError) onError(where + st.message);
    });
  }
}

void Session::InstallKeys() {
  // The filter keeps a pointer to this session, so it must be cleared with SetKeyFilter(nullptr)
  // before the session is destroyed. Returning true means the key was used here.
  platform::SetKeyFilter([this](uint16_t vk, uint8_t mods, char ch) { return HandleKey(vk, mods, ch); });
}

void Session::RequestQuit() {
  quit_ = true;
  PostQuitMessage(0);
}

void Session::Report(const host::Status& status) {
  // Success leaves message_ untouched, so an empty message after this call means that nothing went
  // wrong.
  if (!status) message_ = Cp1252ToUtf8(status.message);
}

void Session::OpenEditor(std::string prompt, std::string initial, std::function<void(const std::string&)> done) {
  editor_ = {true, std::move(prompt), std::move(initial), std::move(done)};
}

// Returns true for every key, so while the editor is open no key goes on to the control or to the
// program's commands.
bool Session::EditorKey(uint16_t vk, uint8_t mods, char ch) {
  if (vk == VK_RETURN) {
    // The editor is moved out and closed before its callback runs, so the callback is free to open
    // another one without it being wiped afterwards.
    Editor e = std::move(editor_);
    editor_ = {};
    if (e.done) e.done(e.text);
  } else if (vk == VK_ESCAPE) {
    editor_ = {};
  } else if (vk == VK_BACK) {
    // The text is held in Windows-1252, one byte per character, so dropping a byte drops exactly
    // one character.
    if (!editor_.text.empty()) editor_.text.pop_back();
  } else if (ch && static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F && !(mods & (platform::kCtrl | platform::kAlt))) {
    if (editor_.text.size() < 254) editor_.text += ch;
  }
  return true;
}

bool Session::HandleKey(uint16_t vk, uint8_t mods, char ch) {
  if (platform::ModalDepth() > 0) return false;  // an open dialog gets its keys
  const bool mine = HandleProgramKey(vk, mods, ch);
  if (mine && onChange) onChange();
  return mine;
}

bool Session::HandleProgramKey(uint16_t vk, uint8_t mods, char ch) {
  // Comes first, so that letters such as q and s are typed into the text instead of quitting or
  // saving.
  if (editor_.open) return EditorKey(vk, mods, ch);
  if (mods & (platform::kCtrl | platform::kAlt)) return false;
  // Any key without Ctrl or Alt clears the last message, even one that turns out to have no
  // command.
  message_.clear();
  const bool shift = (mods & platform::kShift) != 0;
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (vk == 0xBB || vk == 0xBD || c == '+' || c == '-') {
    // Shift makes the step ten times as large: from 30, = gives 31 and + typed with Shift gives
    // 40. The clamp then limits the result, so 1995 plus 10 becomes 1999.
    const int step = (vk == 0xBD || c == '-' ? -1 : 1) * (shift ? 10 : 1);
    const int length = std::clamp(GetInt("Length", 30) + step, 0, 1999);
    Report(Apply({{"Length", std::to_string(length)}}));
    return true;
  }
  switch (c) {
    case 'c':
      OpenEditor("Caption: ", Get("Caption"), [this](const std::string& text) {
        Report(Apply({{"Caption", text}}));
        // The notice about blank text is set only if the change went through, so that it doesn't
        // replace an error from Report.
        if (message_.empty()) message_ = BlankNotice(ShownBlank(text));
      });
      return true;
    case 'f':
      Report(Apply({{"Flash", GetBool("Flash") ? "False" : "True"}}));
      return true;
    case 'e':
      Report(Apply({{"Enabled", GetBool("Enabled") ? "False" : "True"}}));
      return true;
    case 't':
      // Steps through the types 0 to 3 and back to 0.
      Report(Apply({{"LedType", std::to_string((GetInt("LedType", 1) + 1) % 4)}}));
      return true;
    case 'a':
      Report(host::PopUp(control_, "About"));
      return true;
    case 's':
      if (formPath_.empty()) {
        OpenEditor("Save the form as: ", "lumaro.frm", [this](const std::string& name) {
          if (name.empty()) return;
          host::Status st = Save(Cp1252ToUtf8(name));
          // The name is remembered only after a successful save, so a failed one asks again the
          // next time, while later saves go to the same file without asking.
          if (st) formPath_ = Cp1252ToUtf8(name);
        });
      } else {
        (void)Save(formPath_);
      }
      return true;
    case 'q':
      RequestQuit();
      return true;
    default:
      return false;
  }
}

// An empty path means the form's current file. message_ is set on success and on failure alike, so
// a caller may ignore the returned status.
host::Status Session::Save(const std::string& path) {
  host::Status st = host::SaveForm(form_, path.empty() ? formPath_ : path);
  message_ = st ? "saved the form to " + (path.empty() ? formPath_ : path) : Cp1252ToUtf8(st.message);
  return st;
}

std::string Session::StatusLine() const {
  // Drawn with every frame: each property is read from the host once.
  const int type = GetInt("LedType", 1);
  // The bare number is the fallback; the loop replaces it when the class has a text for that
  // value.
  std::string ledText = std::to_string(type);
  for (const host::PropertyInfo& p : class_->properties) {
    if (SameName(p.name, "LedType") && type >= 0 && static_cast<size_t>(type) < p.valueTexts.size()) {
      ledText = Trimmed(p.valueTexts[static_cast<size_t>(type)]);
    }
  }
  const std::string caption = Get("Caption");
  std::string line = "Caption: " + (caption.empty() ? std::string("(the demonstration text)") : Cp1252ToUtf8(caption)) + "  \xE2\x94\x82 Length " + Trimmed(Get("Length")) +
                     "  \xE2\x94\x82 LedType " + ledText + "  \xE2\x94\x82 Flash " + (GetBool("Flash") ? "on" : "off") +
                     "  \xE2\x94\x82 Enabled " + (GetBool("Enabled") ? "on" : "off");
  // A negative rate means there is none to show, and the column is left out.
  if (rate_ >= 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", rate_);
    line += std::string("  \xE2\x94\x82 ") + buf + " columns/s";
  }
  return line;
}

// An open editor hides a message, and a message hides the list of keys. Stored texts are converted
// from Windows-1252 because the line itself is UTF-8.
std::string Session::HintLine() const {
  if (editor_.open) return editor_.prompt + Cp1252ToUtf8(editor_.text) + "\xE2\x96\x8F  (Enter to set, Esc to cancel)";
  if (!message_.empty()) return message_;
  return "c caption  f flash  e enabled  t LED type  = - length (+ _ by 10)  a about  s save  q quit";
}

}  // namespace vk::app
