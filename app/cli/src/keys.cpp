// Key names. A key carries what a keyboard would send: a letter typed without
// Ctrl or Alt gives its character (upper case with Shift); with Alt it is a
// system key whose character is the lower-case letter, as a mnemonic needs.
#include "vantik/cli/keys.h"

#include <algorithm>
#include <cctype>

#include "vantik/cli/text1252.h"
#include "vantik/platform.hpp"

namespace vk::app {
namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 0x7F can be.
std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// One row per accepted spelling. Names are lower case because ParseKeyName compares them with
// lowered input; ch is 0 for a key that types nothing.
struct Named {
  const char* name;
  uint16_t vk;
  char ch;
};
// 0xBB and 0xBD are the keys that carry '=' / '+' and '-' on a US keyboard.
constexpr Named kNamed[] = {
    {"enter", VK_RETURN, '\r'}, {"return", VK_RETURN, '\r'}, {"escape", VK_ESCAPE, 0x1B},
    {"esc", VK_ESCAPE, 0x1B},   {"tab", VK_TAB, '\t'},       {"space", VK_SPACE, ' '},
    {"backspace", VK_BACK, 0x08}, {"left", VK_LEFT, 0},      {"right", VK_RIGHT, 0},
    {"up", VK_UP, 0},           {"down", VK_DOWN, 0},        {"f4", VK_F4, 0},
    {"plus", 0xBB, '+'},        {"minus", 0xBD, '-'},        {"home", VK_HOME, 0},
    {"end", VK_END, 0},         {"delete", VK_DELETE, 0},
};

}  // namespace

// Written by hand beside kNamed, so a new row there needs its name here too. "Return" and "Esc"
// are accepted without being listed.
const char* KnownKeyNames() {
  return "Enter, Escape, Tab, Space, Backspace, Left, Right, Up, Down, Home, End, Delete, F4, Plus, Minus, "
         "a letter or a digit, with Ctrl+, Alt+ or Shift+ in front";
}

// Strips modifier prefixes in any order and any case, then reads what is left as a single letter
// or digit or as a name from kNamed. Gives nullopt when neither matches.
std::optional<Key> ParseKeyName(std::string_view name) {
  Key key;
  for (;;) {
    // The size test leaves at least one character for the key itself: "Ctrl++" becomes Ctrl with
    // "+", while a bare "ctrl+" stays whole and matches nothing.
    if (StartsWithNoCase(name, "ctrl+") && name.size() > 5) {
      key.modifiers |= platform::kCtrl;
      name.remove_prefix(5);
    } else if (StartsWithNoCase(name, "alt+") && name.size() > 4) {
      key.modifiers |= platform::kAlt;
      name.remove_prefix(4);
    } else if (StartsWithNoCase(name, "shift+") && name.size() > 6) {
      key.modifiers |= platform::kShift;
      name.remove_prefix(6);
    } else {
      break;
    }
  }
  // Shift does not count here, since a shifted key still types a character.
  const bool plain = (key.modifiers & (platform::kCtrl | platform::kAlt)) == 0;
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    const char c = name[0];
    key.virtualKey = static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(c)));
    if (std::isdigit(static_cast<unsigned char>(c))) {
      key.ch = plain ? c : 0;
    } else {
      const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (key.modifiers & platform::kCtrl) {
        // Ctrl with a letter gives its control code: 'c' is 0x63, and 0x63 & 0x1F is 3. Ctrl is
        // tested before Alt, so it decides when both are held.
        key.ch = static_cast<char>(lower & 0x1F);
      } else if (key.modifiers & platform::kAlt) {
        key.ch = lower;
      } else {
        key.ch = (key.modifiers & platform::kShift) ? static_cast<char>(std::toupper(lower)) : lower;
      }
    }
    return key;
  }
  // The table knows these two keys only by word, so the signs are turned into words first.
  if (name == "+" || name == "-") name = name == "+" ? "plus" : "minus";
  const std::string lower = Lower(name);
  for (const Named& n : kNamed) {
    if (lower == n.name) {
      key.virtualKey = n.vk;
      // Enter and Escape keep their character under Ctrl or Alt; the other named keys lose it.
      key.ch = plain || n.vk == VK_RETURN || n.vk == VK_ESCAPE ? n.ch : 0;
      return key;
    }
  }
  return std::nullopt;
}

std::string KeyName(const Key& key) {
  std::string out;
  if (key.modifiers & platform::kCtrl) out += "Ctrl+";
  if (key.modifiers & platform::kAlt) out += "Alt+";
  if (key.modifiers & platform::kShift) out += "Shift+";
  // The first row with the code wins, so the order of kNamed decides the name shown: "Enter"
  // rather than "Return", "Escape" rather than "Esc".
  for (const Named& n : kNamed) {
    if (n.vk == key.virtualKey) {
      std::string s = n.name;
      s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
      return out + s;
    }
  }
  if (key.virtualKey < 0x80 && std::isalnum(key.virtualKey)) return out + static_cast<char>(key.virtualKey);
  return out + "key " + std::to_string(key.virtualKey);
}

}  // namespace vk::app
