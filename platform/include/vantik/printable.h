// printable.h: text from an input (a form, a script, a command line) made
// safe to show in a message.
//
// A message may quote what it refuses, but raw bytes of a file must never
// reach the user's terminal: an escape sequence would be obeyed, a CR would
// hide the start of the line. Printable ASCII stays as it is; a tab, CR and
// LF become \t, \r and \n; every other byte becomes \xNN.
//
// PrintableUtf8 is for a whole message in UTF-8, which may name characters
// a person typed ('\u00e9' shows blank): well-formed UTF-8 of a character
// that is drawn stays as it is, and everything else is escaped as Printable
// does, byte by byte. The C1 controls (U+0080 to U+009F, which a terminal
// may obey as ESC [ and the like) and the invisible formatting characters
// that reorder or hide text (U+200B to U+200F, U+2028 to U+202E, U+2060 to
// U+206F, U+FEFF) count as not drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vk {

namespace printable_detail {

inline void Escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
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

// The length of the well-formed UTF-8 sequence of a drawn character at the
// start of `text`, or 0.
inline size_t DrawnSequence(std::string_view text) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(0);
  const size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (n == 0 || text.size() < n) return 0;
  uint32_t cp = lead & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(i) & 0x3F);
  }
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  const bool hidden = cp <= 0x9F || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
                      (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
  return overlong || surrogate || hidden || cp > 0x10FFFF ? 0 : n;
}

}  // namespace printable_detail

inline std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) printable_detail::Escape(out, static_cast<unsigned char>(ch));
  return out;
}

inline std::string PrintableUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const size_t n = printable_detail::DrawnSequence(text);
    if (n > 0) {
      out.append(text.substr(0, n));
    } else {
      printable_detail::Escape(out, static_cast<unsigned char>(text[0]));
    }
    text.remove_prefix(n > 0 ? n : 1);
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
