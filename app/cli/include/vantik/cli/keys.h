// keys.h: key names as scripts and the program write them ("Enter", "Esc",
// "Alt+O", "Shift+Plus", "a") and the virtual key, modifiers and typed
// character they stand for.
//
// Errors: an unknown name is nullopt; the caller names it in its message, with
// KnownKeyNames() for what it could have been.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk::app {

struct Key {
  uint16_t virtualKey = 0;
  uint8_t modifiers = 0;  // vk::platform::Modifier bits
  char ch = 0;            // the character it types (Windows-1252), 0 for none
  friend bool operator==(const Key&, const Key&) = default;
};

// Parses a key name: optional Ctrl+, Alt+, Shift+ prefixes (any case) and a
// key: Enter (Return), Escape (Esc), Tab, Space, Backspace, Left, Right, Up,
// Down, Home, End, Delete, F4, Plus, Minus, a letter or a digit. nullopt if
// unknown.
std::optional<Key> ParseKeyName(std::string_view name);

// The key names ParseKeyName knows, for messages.
const char* KnownKeyNames();

// A readable name of a key ("Alt+O", "Enter"), for messages and tests.
std::string KeyName(const Key& key);

}  // namespace vk::app
