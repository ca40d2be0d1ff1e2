// text_lines.h: form text for the host tests, written as one string per line.
#pragma once

#include <initializer_list>
#include <string>

// The lines joined, each ended by `eol` (the form file's CR LF by default).
inline std::string Lines(std::initializer_list<const char*> lines, const char* eol = "\r\n") {
  std::string out;
  for (const char* line : lines) {
    out += line;
    out += eol;
  }
  return out;
}
