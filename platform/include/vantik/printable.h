// printable.h: text from an input (a form, a script, a command line) made
// safe to show in a message.
//
// A message may quote what it refuses, but raw bytes of a file must never
// reach the user's terminal: an escape sequence would be obeyed, a CR would
// hide the start of the line. Printable ASCII stays as it is; a tab, CR and
// LF become \t, \r and \n; every other byte becomes \xNN.
#pragma once

#include <string>
#include <string_view>

namespace vk {

inline std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// `text` made printable and put between two `quote` characters, as messages
// show what they refuse: 'abc'. Built by appending, as the usual
// "'" + std::string(...) + "'" makes GCC 12 at -O3 warn of an overlapping
// copy that cannot happen (-Wrestrict).
inline std::string Quoted(std::string_view text, char quote = '\'') {
  std::string out(1, quote);
  out += Printable(text);
  out += quote;
  return out;
}

}  // namespace vk
