// session.h: one run of the program over the host: the control module, the
// form with its Lumaro controls (its signs) and the one the program drives,
// the property changes the program makes (command line, script, keys), the
// sign's size, the program's keys with the line editor, and the status a
// display shows.
//
// The program reaches the control only through the host: it sets
// properties, asks for the About pop-up and sends keys, as a form would.
//
// Errors: a failure is a message naming the input (the option, the file and
// line, the property and value) and what is wrong with it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantik/cli.hpp"
#include "vantik/host.hpp"
#include "vantik/platform.hpp"

namespace vk::app {

// Gives the platform the folders to search for control modules:
// VANTIK_MODULE_PATH's, then the program's library folder (module_path.h).
// False with `error` when the variable names a folder others can write to.
[[nodiscard]] bool UseModuleSearchPath(std::string* error);

// The size in pixels of a sign of `length` columns of LED type `ledType`: 7
// rows of LEDs at the pitch of its look (engine::LedLookOf).
std::pair<int, int> SignSizePixels(int length, int ledType);

// The form's Lumaro controls, in file order (nested ones included). Empty
// for an unknown form or class.
std::vector<HCTL> SignsOf(host::FormId form, const host::ControlClass* lumaro);
// How a sign is named on the command line: "Name", or "Name(Index)" for an
// element of a control array. Empty for a handle that is no live control.
std::string SignName(HCTL sign);

class Session {
 public:
  // Loads the module and the form (or makes the default one), picks the
  // sign options.control names (the form's first sign when it names none)
  // and applies the property options to it as one batch. False with `error`
  // on failure.
  [[nodiscard]] bool Start(const Options& options, std::string* error);

  [[nodiscard]] host::FormId form() const { return form_; }
  // The sign the program drives: options, script, keys, --capture control.
  [[nodiscard]] HCTL control() const { return control_; }
  // Every sign on the form, in file order; the handles are the host's and
  // stay valid while the form is open.
  [[nodiscard]] std::vector<HCTL> controls() const;
  // The sign `nameOrIndexed` names: "Name" (any letter case) for a sign of
  // that name, "Name(Index)" for an element of a control array. 0 with
  // `error` set when the text is no such name, no sign has it, or "Name"
  // alone names several signs (an array); the message quotes the text
  // printably and lists the form's signs.
  [[nodiscard]] HCTL FindControl(std::string_view nameOrIndexed, std::string* error) const;
  [[nodiscard]] HWND controlWindow() const { return host::ControlWindow(control_); }
  [[nodiscard]] HWND formWindow() const { return host::FormWindow(form_); }
  [[nodiscard]] const host::ControlClass* controlClass() const { return class_; }

  // Sets properties (name, Windows-1252 value) as one batch, one 0x1005,
  // resizing the sign when Length or LedType changed and the program sizes
  // it. Stops at the first value the host refuses.
  host::Status Apply(const std::vector<std::pair<std::string, std::string>>& values, bool resize = false);
  // The sign's property as text, as a number (Length, LedType) or as a
  // Boolean (Flash, Enabled), as the host reads them: "", 0 and false for a
  // session without a sign or a value of no such kind.
  [[nodiscard]] std::string Get(const std::string& name) const;
  [[nodiscard]] int GetInt(const std::string& name) const;
  [[nodiscard]] bool GetBool(const std::string& name) const;

  // The lit and the dark picture of the LED look `ledType` chooses, as the
  // control's module holds them (empty pictures when it cannot load them).
  [[nodiscard]] std::pair<platform::Image, platform::Image> LedPictures(int ledType) const;

  // Checks the script's property names against the control's class, and
  // every value against its property: "FILE:LINE: ..." for each bad one.
  [[nodiscard]] std::vector<std::string> CheckScript(const Script& script) const;
  // Schedules every action on the platform's clock, `offset` ms after its
  // time in the script. A failing action calls `onError` with
  // "FILE:LINE: message".
  // The session keeps the script from then on (a long one is not copied).
  void ScheduleScript(Script script, uint32_t offset, std::function<void(const std::string&)> onError);
  // Runs one action now.
  host::Status RunAction(const ScriptAction& action);
  // A key from a script or a client: to the form's focused window and its
  // dialogs, past the program's keys. Alt+F4, which would close the form and
  // end the sign, is refused while no dialog is open.
  host::Status FormKey(const Key& key);

  // The program's keys (installed as the platform's key filter): true when
  // the key was the program's. Keys go to an open dialog untouched.
  bool HandleKey(uint16_t virtualKey, uint8_t modifiers, char ch);
  void InstallKeys();

  // Saves the form: to `path`, or when empty to the file it came from.
  host::Status Save(const std::string& path);

  // A line of text being edited (the caption, or a file name to save to).
  struct Editor {
    bool open = false;
    LineEditor line;  // the prompt in UTF-8, the text in Windows-1252
    std::function<void(const std::string&)> done;
  };
  [[nodiscard]] const Editor& editor() const { return editor_; }

  // The status: the properties, as one line (UTF-8) of at most `width`
  // columns, facts left out or shortened (never cut inside a word) when they
  // do not all fit.
  [[nodiscard]] std::string StatusLine(int width = kWide) const;
  // The second line: the editor with its cursor, the last message, or the
  // keys, at most `width` columns.
  [[nodiscard]] StatusText HintLine(int width = kWide) const;
  void SetMessage(std::string utf8) { message_ = std::move(utf8); }
  // The rate every sign shows until its own is measured.
  void SetMeasuredRate(double columnsPerSecond) { rate_ = columnsPerSecond; }
  // The rate measured for the sign whose window is `signWindow` (a window
  // that is no sign's is ignored).
  void SetSignRate(HWND signWindow, double columnsPerSecond);
  // The windows of every sign, in file order, for a display to measure.
  [[nodiscard]] std::vector<HWND> signWindows() const;
  // The last rate measured for the sign the program drives, or for `sign`;
  // negative before the first second.
  [[nodiscard]] double measuredRate() const { return measuredRate(control_); }
  [[nodiscard]] double measuredRate(HCTL sign) const;
  static constexpr int kWide = 1 << 16;

  [[nodiscard]] const std::string& formPath() const { return formPath_; }
  [[nodiscard]] bool quitRequested() const { return quit_; }
  // Messages for stderr from loading (a form's skipped lines), and the inputs
  // whose characters were outside Windows-1252.
  [[nodiscard]] const std::vector<std::string>& notices() const { return notices_; }
  [[nodiscard]] const std::vector<std::string>& replacedIn() const { return replacedIn_; }
  // Called when the status or the editor changed (a display redraws).
  std::function<void()> onChange;
  void RequestQuit();

 private:
  void FitForm();
  void OpenEditor(std::string prompt, std::string initial, std::function<void(const std::string&)> done,
                  bool selected = false);
  bool HandleProgramKey(uint16_t virtualKey, uint8_t modifiers, char ch);
  bool EditorKey(uint16_t virtualKey, uint8_t modifiers, char ch);
  void Report(const host::Status& status);

  const host::ControlClass* class_ = nullptr;
  host::FormId form_ = 0;
  HCTL control_ = 0;
  std::string formPath_;
  bool autoSize_ = false;  // the program sizes the sign (not a form's Width/Height)
  mutable Editor editor_;  // the editor's view scrolls as it is shown
  std::string message_;
  double rate_ = -1;
  std::map<HCTL, double> signRates_;
  bool quit_ = false;
  std::vector<std::string> notices_;
  std::vector<std::string> replacedIn_;
};

}  // namespace vk::app
