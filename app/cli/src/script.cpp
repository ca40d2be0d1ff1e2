// The script parser. It collects every error of a file rather than stopping
// at the first, so one run of the program shows a person all that is wrong.
#include "vantik/cli/script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "vantik/cli/duration.h"
#include "vantik/cli/text1252.h"
#include "vantik/printable.h"

namespace vk::app {
namespace {

// Returns a view into the caller's text, without copying. The '\r' of a Windows line end counts as
// a blank and goes too.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Cuts the first word off s and leaves s at the start of the next one. The word is empty only when
// s holds nothing but blanks.
std::string_view NextWord(std::string_view& s) {
  s = Trim(s);
  size_t end = 0;
  while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end]))) ++end;
  std::string_view word = s.substr(0, end);
  s.remove_prefix(end);
  s = Trim(s);
  return word;
}

bool IsName(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

}  // namespace

// Works line by line: a time, then one action. A bad line adds an error and is skipped, so the
// result can hold both actions and errors, and the caller has to look at errors before using the
// actions.
Script ParseScript(std::string_view text, const std::string& name) {
  Script script;
  script.name = name;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
  uint32_t previous = 0;
  int lineNo = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so the number matches what an editor shows.
    ++lineNo;
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // The last line may lack its newline; then the whole remainder is taken, which ends the loop.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // The place is written only for an error: most lines have none.
    auto error = [&](const std::string& what) {
      script.errors.push_back(name + ":" + std::to_string(lineNo) + ": " + what);
    };

    if (line.find('\0') != std::string_view::npos) {
      error("the line holds a NUL byte; a script is text");
      continue;
    }
    std::string_view rest = Trim(line);
    // Only a '#' that starts the line makes a comment; further on it belongs to the value.
    if (rest.empty() || rest[0] == '#') continue;

    ScriptAction action;
    action.line = lineNo;
    std::string_view timeText = NextWord(rest);
    // Indexing is valid because rest was not empty, so the word has at least one character. A lone
    // "+" reaches ParseDuration as empty text and is reported there.
    const bool relative = timeText[0] == '+';
    DurationResult time = ParseDuration(relative ? timeText.substr(1) : timeText);
    if (!time.ok) {
      error("bad time: " + time.error);
      continue;
    }
    // A '+' counts from the last accepted line above it in the file: after a line at 1s, "+500ms"
    // means 1500.
    uint64_t at = static_cast<uint64_t>(time.ms) + (relative ? previous : 0);
    if (at > 0x7FFFFFFFu) {
      error("the time " + std::string(timeText) + " is too late (the clock goes up to 24 days)");
      continue;
    }
    action.time = static_cast<uint32_t>(at);

    if (rest.empty()) {
      error("nothing to do after the time; write 'Property = value', 'about' or 'key NAME'");
      continue;
    }
    // An '=' anywhere makes the line an assignment, so "key = 5" sets a property called key
    // instead of pressing one.
    const size_t equals = rest.find('=');
    // find_first_of gives npos when the word runs to the end; min turns that into the length.
    std::string_view first = rest.substr(0, std::min(rest.size(), rest.find_first_of(" \t=")));
    if (equals == std::string_view::npos && EqualsNoCase(first, "about")) {
      if (Trim(rest.substr(first.size())).size() != 0) {
        error("'about' takes nothing after it");
        continue;
      }
      action.kind = ScriptAction::Kind::About;
    } else if (equals == std::string_view::npos && EqualsNoCase(first, "key")) {
      std::string_view keyName = Trim(rest.substr(first.size()));
      if (keyName.empty()) {
        error("'key' needs a key name: " + std::string(KnownKeyNames()));
        continue;
      }
      std::optional<Key> key = ParseKeyName(keyName);
      if (!key) {
        error("unknown key '" + std::string(keyName) + "'; known keys: " + KnownKeyNames());
        continue;
      }
      action.kind = ScriptAction::Kind::Key;
      action.key = *key;
    } else if (equals != std::string_view::npos) {
      std::string_view property = Trim(rest.substr(0, equals));
      if (!IsName(property)) {
        error(property.empty() ? std::string("a property name is missing before '='")
                               : Quoted(property) + " is not a property name");
        continue;
      }
      std::string_view value = Trim(rest.substr(equals + 1));
      // Quotes keep blanks at the ends that Trim would remove. The size test refuses a lone quote,
      // which would otherwise serve as both opening and closing one. Quotes inside the value stay
      // as they are.
      if (value.size() >= 1 && value.front() == '"') {
        if (value.size() < 2 || value.back() != '"') {
          error("the value's opening quote has no closing quote at the end of the line");
          continue;
        }
        value = value.substr(1, value.size() - 2);
      }
      int replaced = 0;
      action.kind = ScriptAction::Kind::SetProperty;
      action.property = std::string(property);
      action.value = Utf8To1252(value, &replaced);
      // A character without a Windows-1252 code is no error: the action stays, with '?' in its
      // place, and the line is noted for a later notice.
      if (replaced > 0) script.replacedLines.push_back(lineNo);
    } else {
      error(Quoted(Trim(rest)) + " is no action; write 'Property = value', 'about' or 'key NAME'");
      continue;
    }
    // Set only once the line is accepted, so a line with an error does not shift the relative
    // times after it.
    previous = action.time;
    script.actions.push_back(std::move(action));
  }
  // Lines are mostly written in time order (every relative time is), and
  // then there is nothing to sort: a look over them costs far less than a
  // sort of a million.
  const auto earlier = [](const ScriptAction& a, const ScriptAction& b) { return a.time < b.time; };
  // The sort must be stable: actions with the same time keep the order in which they were written.
  if (!std::is_sorted(script.actions.begin(), script.actions.end(), earlier))
    std::stable_sort(script.actions.begin(), script.actions.end(), earlier);
  return script;
}

// Reports failure as a script with one error and no actions, so callers handle an unreadable file
// just like a faulty one.
Script LoadScript(const std::string& path) {
  auto unreadable = [&](const std::string& why) {
    Script script;
    script.name = path;
    script.errors.push_back(path + ": cannot read the script: " + why);
    return script;
  };
  std::error_code ec;
  // Opening a directory for reading can succeed on Linux and fail only at the first read, so it is
  // caught by name here. With ec the test does not throw; a missing path gives false and is
  // reported by the open below.
  if (std::filesystem::is_directory(path, ec)) return unreadable("it is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) return unreadable(std::strerror(errno));
  // Read in pieces up to the limit: a pipe or a device has no size to
  // check first, and may never end.
  std::string text;
  char piece[64 * 1024];
  // The last piece is usually short, which makes read fail although bytes arrived; gcount keeps
  // them from being dropped.
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    text.append(piece, static_cast<size_t>(in.gcount()));
    // Checked after each piece, so memory use passes the limit by less than one piece.
    if (text.size() > kMaxScriptBytes)
      return unreadable("it is larger than " + std::to_string(kMaxScriptBytes) + " bytes");
  }
  // Reaching the end sets eof and fail but not bad, so only a real read error lands here.
  if (in.bad()) return unreadable(std::strerror(errno));
  return ParseScript(text, path);
}

}  // namespace vk::app
