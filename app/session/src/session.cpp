// The session over the host. Sizes are set through the host's Width and
// Height properties (in twips, 15 a pixel) inside the same batch as the
// change that caused them, so the control still sees one property change.
#include "vantik/session/session.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "vantik/cli.hpp"
#include "vantik/engine/sign_rules.h"
#include "vantik/printable.h"

namespace vk::app {
namespace {

std::string Trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

constexpr int kMargin = 8;  // pixels between a new form's edge and its sign

// A size in pixels as host twips. The host keeps sizes in 16 bits, so a sign
// wider than 2184 pixels (Length above 312 with the large LEDs) is cut
// there rather than keeping its old size.
int ClampTwips(int pixels) { return std::min(pixels * host::kTwipsPerPixel, 32767 / host::kTwipsPerPixel * host::kTwipsPerPixel); }

}  // namespace

bool UseModuleSearchPath(std::string* error) {
  ModuleSearch search = ModuleSearchPath(std::getenv("VANTIK_MODULE_PATH"), ProgramLibraryFolder());
  if (!search.error.empty()) {
    *error = search.error;
    return false;
  }
  platform::SetModulePath(std::move(search.folders));
  return true;
}

std::vector<HCTL> SignsOf(host::FormId form, const host::ControlClass* lumaro) {
  std::vector<HCTL> signs;
  if (lumaro == nullptr) return signs;
  for (HCTL c : host::Controls(form))
    if (host::ClassOf(c) == lumaro) signs.push_back(c);
  return signs;
}

std::string SignName(HCTL sign) {
  std::string name = host::GetProperty(sign, "Name").value_or("");
  if (const std::optional<int> index = host::ControlIndex(sign); index && !name.empty())
    name += "(" + std::to_string(*index) + ")";
  return name;
}

std::pair<int, int> SignSizePixels(int length, int ledType) {
  const engine::LedLook look = engine::LedLookOf(ledType);
  return {std::max(1, length * look.width), 7 * look.height};
}

bool Session::Start(const Options& options, std::string* error) {
  if (!UseModuleSearchPath(error)) return false;
  // Before the first sign is made, which takes its copy of the module's
  // data then.
  if (!platform::SetModuleState(options.sharedModuleState ? platform::ModuleState::Shared
                                                          : platform::ModuleState::PerControl)) {
    *error = "the control module's state cannot be chosen while signs are open";
    return false;
  }
  host::SetPlaceholders(!options.noPlaceholders);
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
    for (const std::string& w : loaded.warnings) notices_.push_back(w);
    form_ = loaded.form;
    // The form may hold controls of other classes, before its signs too.
    // A form with no sign is shown all the same, with its other controls.
    const std::vector<HCTL> signs = controls();
    control_ = signs.empty() ? 0 : signs.front();
    formPath_ = options.form;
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
  if (!options.control.empty()) {
    std::string why;
    control_ = FindControl(options.control, &why);
    if (!control_) {
      *error = "--control " + Printable(options.control) + ": " + why;
      return false;
    }
  }
  std::vector<std::pair<std::string, std::string>> values;
  const PropertyOptions& p = options.props;
  if (p.caption) {
    int replaced = 0;
    values.emplace_back("Caption", Utf8To1252(*p.caption, &replaced));
    if (replaced > 0) replacedIn_.push_back("--caption");
  }
  if (p.length) values.emplace_back("Length", std::to_string(*p.length));
  if (p.ledType) values.emplace_back("LedType", std::to_string(*p.ledType));
  if (p.flash) values.emplace_back("Flash", *p.flash ? "True" : "False");
  if (p.enabled) values.emplace_back("Enabled", *p.enabled ? "True" : "False");
  if (autoSize_) {
    values.emplace_back("Left", std::to_string(kMargin * host::kTwipsPerPixel));
    values.emplace_back("Top", std::to_string(kMargin * host::kTwipsPerPixel));
  }
  if (!values.empty()) {  // a new form always has its Left and Top here
    host::Status st = Apply(values, autoSize_);
    if (!st) {
      *error = st.message;
      return false;
    }
  }
  // The sign has the focus, as it always had; a form without one gives it
  // to its first control in the tab order.
  if (control_)
    SetFocus(controlWindow());
  else
    host::FocusFirstControl(form_);
  return true;
}

std::vector<HCTL> Session::controls() const { return SignsOf(form_, class_); }

HCTL Session::FindControl(std::string_view text, std::string* error) const {
  const std::vector<HCTL> signs = controls();
  auto listed = [&] {
    std::string list;
    for (HCTL sign : signs) list += (list.empty() ? "" : ", ") + SignName(sign);
    return list.empty() ? std::string("the form has no sign") : "the form's signs are " + list;
  };
  // Name, or Name(Index) with Index a whole number as the host keeps it.
  std::string_view name = text;
  std::optional<int> index;
  if (const size_t open = text.find('('); open != std::string_view::npos) {
    name = text.substr(0, open);
    const std::string_view digits = text.substr(open + 1, text.size() - open - 2);
    // Read with a checked conversion: the digits of an address may be as
    // many as it holds.
    int value = 0;
    const bool digitsOnly = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char ch) {
      return std::isdigit(static_cast<unsigned char>(ch)) != 0;
    });
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool ok = text.back() == ')' && digitsOnly && ec == std::errc() && end == digits.data() + digits.size();
    if (!ok || value > 32767) {
      *error = Quoted(text, '"') + " is no sign's name; write NAME or NAME(INDEX), INDEX from 0 to 32767";
      return 0;
    }
    index = value;
  }
  std::vector<HCTL> found;
  for (HCTL sign : signs) {
    if (!EqualsNoCase(host::GetProperty(sign, "Name").value_or(""), name)) continue;
    if (index && host::ControlIndex(sign) != index) continue;
    found.push_back(sign);
  }
  if (found.size() == 1) return found.front();
  if (found.empty()) {
    *error = "no sign is named \"" + Printable(text) + "\"; " + listed();
  } else {
    std::string elements;
    for (HCTL sign : found) elements += (elements.empty() ? "" : ", ") + SignName(sign);
    *error = Quoted(text, '"') + " is a control array of " + std::to_string(found.size()) +
             " signs; name one: " + elements;
  }
  return 0;
}

host::Status Session::Apply(const std::vector<std::pair<std::string, std::string>>& values, bool resize) {
  if (control_ == 0 && !values.empty())
    return host::Status::Error(formPath_ + ": the form holds no Lumaro control to give " + values.front().first + " to");
  host::BeginBatch(control_);
  host::Status result = host::Status::Ok();
  for (const auto& [name, value] : values) {
    host::Status st = host::SetProperty(control_, name, value);
    if (!st) {
      result = st;
      break;
    }
    if (EqualsNoCase(name, "Length") || EqualsNoCase(name, "LedType")) resize = true;
  }
  if (autoSize_ && resize) {
    const auto [w, h] = SignSizePixels(GetInt("Length"), GetInt("LedType"));
    (void)host::SetProperty(control_, "Width", std::to_string(ClampTwips(w)));
    (void)host::SetProperty(control_, "Height", std::to_string(ClampTwips(h)));
  }
  host::EndBatch(control_);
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
  const int extraW = (frame.right - frame.left) - (client.right - client.left);
  const int extraH = (frame.bottom - frame.top) - (client.bottom - client.top);
  const int w = signRect.right + 2 * kMargin + extraW;
  const int h = signRect.bottom + 2 * kMargin + extraH;
  (void)host::SetFormProperty(form_, "Width", std::to_string(ClampTwips(w)));
  (void)host::SetFormProperty(form_, "Height", std::to_string(ClampTwips(h)));
}

std::string Session::Get(const std::string& name) const {
  return host::GetProperty(control_, name).value_or("");
}

int Session::GetInt(const std::string& name) const { return host::GetIntProperty(control_, name).value_or(0); }

bool Session::GetBool(const std::string& name) const { return host::GetBoolProperty(control_, name).value_or(false); }

std::pair<platform::Image, platform::Image> Session::LedPictures(int ledType) const {
  const engine::LedLook look = engine::LedLookOf(ledType);
  const HINSTANCE module = class_ ? class_->module : 0;
  return {platform::ResourceBitmap(module, look.litPicture), platform::ResourceBitmap(module, look.darkPicture)};
}

std::vector<std::string> Session::CheckScript(const Script& script) const {
  std::vector<std::string> errors;
  std::string names;
  for (const host::PropertyInfo& p : class_->properties) names += (names.empty() ? "" : ", ") + p.name;
  for (const ScriptAction& a : script.actions) {
    if (a.kind != ScriptAction::Kind::SetProperty) continue;
    // The place is written only for an error: most lines have none.
    const auto where = [&] { return script.name + ":" + std::to_string(a.line) + ": "; };
    const bool known = std::any_of(class_->properties.begin(), class_->properties.end(),
                                   [&](const host::PropertyInfo& p) { return EqualsNoCase(p.name, a.property); });
    if (!known) {
      errors.push_back(where() + class_->className + " has no property '" + a.property + "' (it has " + names + ")");
      continue;
    }
    // Every value now, so a bad one late in a long script is told before
    // the run starts rather than when it is reached.
    if (host::Status st = host::CheckPropertyValue(control_, a.property, a.value); !st) errors.push_back(where() + st.message);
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
      return FormKey(action.key);
  }
  return host::Status::Ok();
}

host::Status Session::FormKey(const Key& key) {
  if (key.virtualKey == VK_F4 && (key.modifiers & platform::kAlt) && platform::ModalDepth() == 0)
    return host::Status::Error("Alt+F4 would close the form; it is sent only while a dialog is open");
  platform::InjectFormKey(key.virtualKey, key.modifiers, key.ch);
  return host::Status::Ok();
}

void Session::ScheduleScript(Script script, uint32_t offset, std::function<void(const std::string&)> onError) {
  // One copy of the script for all its events, each of which holds only
  // its index: a long script costs its own size and a little per line.
  struct Scheduled {
    std::string name;
    std::vector<ScriptAction> actions;
    std::function<void(const std::string&)> onError;
  };
  auto shared = std::make_shared<const Scheduled>(Scheduled{std::move(script.name), std::move(script.actions), std::move(onError)});
  for (size_t i = 0; i < shared->actions.size(); ++i) {
    platform::ScheduleAt(shared->actions[i].time + offset, [this, shared, i] {
      const ScriptAction& action = shared->actions[i];
      host::Status st = RunAction(action);
      if (!st && shared->onError) shared->onError(shared->name + ":" + std::to_string(action.line) + ": " + st.message);
    });
  }
}

void Session::InstallKeys() {
  platform::SetKeyFilter([this](uint16_t vk, uint8_t mods, char ch) { return HandleKey(vk, mods, ch); });
}

void Session::RequestQuit() {
  quit_ = true;
  PostQuitMessage(0);
}

// The message may quote what a person typed or a file held: escaped, so no
// byte of it reaches the terminal as a control code.
void Session::Report(const host::Status& status) {
  if (!status) message_ = PrintableUtf8(Cp1252ToUtf8(status.message));
}

void Session::OpenEditor(std::string prompt, std::string initial, std::function<void(const std::string&)> done,
                         bool selected) {
  editor_.open = true;
  editor_.line.Open(std::move(prompt), std::move(initial), selected);
  editor_.done = std::move(done);
}

bool Session::EditorKey(uint16_t vk, uint8_t mods, char ch) {
  switch (editor_.line.Key(vk, mods, ch)) {
    case LineEditor::Result::Done: {
      const std::string text = editor_.line.text();
      std::function<void(const std::string&)> done = std::move(editor_.done);
      editor_ = {};
      if (done) done(text);
      break;
    }
    case LineEditor::Result::Cancelled: editor_ = {}; break;
    case LineEditor::Result::Edited: break;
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
  if (editor_.open) return EditorKey(vk, mods, ch);
  // A focused text box takes what is typed; Tab leaves it.
  if (host::FocusTakesText()) return false;
  if (mods & (platform::kCtrl | platform::kAlt)) return false;
  message_.clear();
  const bool shift = (mods & platform::kShift) != 0;
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (vk == 0xBB || vk == 0xBD || c == '+' || c == '-') {
    const int step = (vk == 0xBD || c == '-' ? -1 : 1) * (shift ? 10 : 1);
    const int length = std::clamp(GetInt("Length") + step, 0, engine::kMaxLength);
    Report(Apply({{"Length", std::to_string(length)}}));
    return true;
  }
  switch (c) {
    case 'c':
      OpenEditor("Caption: ", Get("Caption"), [this](const std::string& text) {
        Report(Apply({{"Caption", text}}));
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
      Report(Apply({{"LedType", std::to_string((GetInt("LedType") + 1) % 4)}}));
      return true;
    case 'a':
      Report(host::PopUp(control_, "About"));
      return true;
    case 's':
      if (formPath_.empty()) {
        OpenEditor("Save the form as: ", "lumaro.frm", [this](const std::string& name) {
          if (name.empty()) return;
          const std::string path = Cp1252ToUtf8(name);
          auto saveAs = [this, path] {
            if (Save(path)) formPath_ = path;
          };
          // The form's own file is saved without a question; any other
          // file that is there already is someone's: ask first.
          std::error_code ec;
          if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
            saveAs();
            return;
          }
          OpenEditor(PrintableUtf8(path) + " exists. Replace it? (y, then Enter): ", "", [this, saveAs](const std::string& answer) {
            if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) {
              saveAs();
            } else {
              message_ = "not saved; the file is as it was";
            }
          });
        }, true);  // the name offered selected: typing replaces it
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

host::Status Session::Save(const std::string& path) {
  host::Status st = host::SaveForm(form_, path.empty() ? formPath_ : path);
  message_ = st ? "saved the form to " + PrintableUtf8(path.empty() ? formPath_ : path)
                : PrintableUtf8(Cp1252ToUtf8(st.message));
  return st;
}

void Session::SetSignRate(HWND signWindow, double columnsPerSecond) {
  for (HCTL sign : controls())
    if (host::ControlWindow(sign) == signWindow) signRates_[sign] = columnsPerSecond;
}

std::vector<HWND> Session::signWindows() const {
  std::vector<HWND> windows;
  for (HCTL sign : controls()) windows.push_back(host::ControlWindow(sign));
  return windows;
}

double Session::measuredRate(HCTL sign) const {
  const auto it = signRates_.find(sign);
  return it == signRates_.end() ? rate_ : it->second;
}

std::string Session::StatusLine(int width) const {
  // Drawn with every frame: each property is read from the host once.
  const int type = GetInt("LedType");
  std::string ledText = std::to_string(type);
  for (const host::PropertyInfo& p : class_->properties) {
    if (EqualsNoCase(p.name, "LedType") && type >= 0 && static_cast<size_t>(type) < p.valueTexts.size()) {
      ledText = Trimmed(p.valueTexts[static_cast<size_t>(type)]);
    }
  }
  const std::string caption = Get("Caption");
  const std::string shownCaption = caption.empty() ? std::string("(the demonstration text)") : Cp1252ToUtf8(caption);
  const std::string length = Trimmed(Get("Length"));
  const bool flash = GetBool("Flash"), enabled = GetBool("Enabled");
  std::vector<Field> fields = {
      {"Caption: " + shownCaption, shownCaption, 6, true},
      {"Length " + length, "Len " + length, 5},
      {"LedType " + ledText, "type " + std::to_string(type), 3},
      {std::string("Flash ") + (flash ? "on" : "off"), flash ? "flash" : "", 2},
      {std::string("Enabled ") + (enabled ? "on" : "off"), enabled ? "" : "disabled", 2},
  };
  if (const double rate = measuredRate(); rate >= 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", rate);
    fields.push_back({std::string(buf) + " columns/s", std::string(buf) + "/s", 4});
  }
  return FitFields(fields, width, "  \xE2\x94\x82 ", " \xE2\x94\x82 ");
}

StatusText Session::HintLine(int width) const {
  if (editor_.open) return editor_.line.Show(width, "  (Enter to set, Esc to cancel)");
  if (!message_.empty()) return {ShortenAtWord(message_, width)};
  static const std::vector<Field> kKeys = {
      {"c caption", "c caption", 9}, {"f flash", "f flash", 6},    {"e enabled", "e enable", 4},
      {"t LED type", "t type", 5},    {"= - length (+ _ by 10)", "=- length", 7},
      {"a about", "a about", 8},      {"s save", "s save", 3},      {"q quit", "q quit", 10},
  };
  return {FitFields(kKeys, width, "  ", " ")};
}

}  // namespace vk::app
