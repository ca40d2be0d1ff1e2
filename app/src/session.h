// session.h: one run of the program over the host: the control module, the
// form with its Lumaro control, the property changes the program makes
// (command line, script, keys), the sign's size, the program's keys with the
// line editor, and the status a display shows.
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
#include <utility>
#include <vector>

#include "cli.h"
#include "script.h"
#include "vantik/host.hpp"
#include "vantik/platform.hpp"

namespace vk::app {

// The folders searched for VANTIK.DLL: VANTIK_MODULE_PATH (colon-separated),
// then the build's module folder, then the folders beside the executable.
std::vector<std::string> ModuleSearchPath();

// The size in pixels of a sign of `length` columns of LED type `ledType`:
// 7 x 8 pixels an LED for types 1 and 3, 4 x 5 for 0 and 2, 7 rows.
std::pair<int, int> SignSizePixels(int length, int ledType);
inline constexpr int kTwipsPerPixel = 15;

class Session {
 public:
  // Loads the module and the form (or makes the default one) and applies
  // the property options as one batch. False with `error` on failure.
  [[nodiscard]] bool Start(const Options& options, std::string* error);

  [[nodiscard]] host::FormId form() const { return form_; }
  [[nodiscard]] HCTL control() const { return control_; }
  [[nodiscard]] HWND controlWindow() const { return host::ControlWindow(control_); }
  [[nodiscard]] HWND formWindow() const { return host::FormWindow(form_); }
  [[nodiscard]] const host::ControlClass* controlClass() const { return class_; }

  // Sets properties (name, Windows-1252 value) as one batch, one 0x1005,
  // resizing the sign when Length or LedType changed and the program sizes
  // it. Stops at the first value the host refuses.
  host::Status Apply(const std::vector<std::pair<std::string, std::string>>& values, bool resize = false);
  [[nodiscard]] std::string Get(const std::string& name) const;
  [[nodiscard]] int GetInt(const std::string& name, int fallback) const;
  [[nodiscard]] bool GetBool(const std::string& name) const;

  // Checks the script's property names against the control's class.
  [[nodiscard]] std::vector<std::string> CheckScript(const Script& script) const;
  // Schedules every action on the platform's clock. A failing action calls
  // `onError` with "FILE:LINE: message".
  void ScheduleScript(const Script& script, std::function<void(const std::string&)> onError);
  // Runs one action now.
  host::Status RunAction(const ScriptAction& action);

  // The program's keys (installed as the platform's key filter): true when
  // the key was the program's. Keys go to an open dialog untouched.
  bool HandleKey(uint16_t virtualKey, uint8_t modifiers, char ch);
  void InstallKeys();

  // Saves the form: to `path`, or when empty to the file it came from.
  host::Status Save(const std::string& path);

  // A line of text being edited (the caption, or a file name to save to).
  struct Editor {
    bool open = false;
    std::string prompt;  // UTF-8
    std::string text;    // Windows-1252
    std::function<void(const std::string&)> done;
  };
  [[nodiscard]] const Editor& editor() const { return editor_; }

  // The status: the properties, as one line (UTF-8).
  [[nodiscard]] std::string StatusLine() const;
  // The second line: the editor, the last message, or the keys.
  [[nodiscard]] std::string HintLine() const;
  void SetMessage(std::string utf8) { message_ = std::move(utf8); }
  void SetMeasuredRate(double columnsPerSecond) { rate_ = columnsPerSecond; }
  // The last measured rate; negative before the first second.
  [[nodiscard]] double measuredRate() const { return rate_; }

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
  void OpenEditor(std::string prompt, std::string initial, std::function<void(const std::string&)> done);
  bool HandleProgramKey(uint16_t virtualKey, uint8_t modifiers, char ch);
  bool EditorKey(uint16_t virtualKey, uint8_t modifiers, char ch);
  void Report(const host::Status& status);

  const host::ControlClass* class_ = nullptr;
  host::FormId form_ = 0;
  HCTL control_ = 0;
  std::string formPath_;
  bool autoSize_ = false;  // the program sizes the sign (not a form's Width/Height)
  Editor editor_;
  std::string message_;
  double rate_ = -1;
  bool quit_ = false;
  std::vector<std::string> notices_;
  std::vector<std::string> replacedIn_;
};

}  // namespace vk::app
