// script.h: scripts of timed actions for a sign, one action a line:
//
//   # a playlist
//   0s     Caption = Good morning
//   +4s    LedType = 3          (a time with + counts from the line before)
//   10s    Flash = True
//   12s    about                (the About property's pop-up)
//   13s    key Enter            (a key to the focused window)
//
// A value runs to the end of the line, trimmed; put it in double quotes to
// keep blanks at its ends. Texts are UTF-8 and are converted to the host's
// Windows-1252.
//
// Errors: every bad line gives a message "FILE:LINE: what is wrong"; the
// script is used only when it has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vantik/cli/keys.h"

namespace vk::app {

struct ScriptAction {
  enum class Kind { SetProperty, About, Key };
  uint32_t time = 0;  // ms on the platform's clock
  Kind kind = Kind::SetProperty;
  std::string property;  // SetProperty: the property's name as written
  std::string value;     // SetProperty: the value in Windows-1252
  Key key;               // Key
  int line = 0;
};

struct [[nodiscard]] Script {
  std::string name;  // the file, for messages
  std::vector<ScriptAction> actions;  // in time order; equal times in line order
  std::vector<std::string> errors;    // "FILE:LINE: ..." each
  // Lines whose text had characters outside Windows-1252 (shown as '?').
  std::vector<int> replacedLines;
  [[nodiscard]] bool ok() const { return errors.empty(); }
};

// The largest script file read: room for several million lines, while an
// endless input (a device, a pipe) is stopped long before memory runs out.
inline constexpr size_t kMaxScriptBytes = 64u << 20;

// Parses a script's text; `name` is used in the messages.
Script ParseScript(std::string_view text, const std::string& name);
// Reads and parses a script file; an unreadable file, or one larger than
// kMaxScriptBytes, is one error naming it.
Script LoadScript(const std::string& path);

}  // namespace vk::app
