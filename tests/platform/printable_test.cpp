// printable_test.cpp: input text quoted in a message never carries a raw
// control byte to the terminal.
#include <gtest/gtest.h>

#include <string>

#include "vantik/printable.h"

namespace {

TEST(Printable, EscapesEverythingButPrintableAscii) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"VERSION 2.00", "VERSION 2.00"},         // printable ASCII as it is
      {"2.00\r", "2.00\\r"},                    // a CR would hide the line's start
      {"\033]0;x\007", "\\x1B]0;x\\x07"},       // a terminal escape sequence
      {"a\tb\n", "a\\tb\\n"},                   // tab and LF by their names
      {std::string("\0\x7F", 2), "\\x00\\x7F"}, // NUL and DEL
      {"\xEF\xBB\xBF", "\\xEF\\xBB\\xBF"},      // a UTF-8 BOM byte by byte
  };
  for (const Case& c : cases) EXPECT_EQ(vk::Printable(c.in), c.out) << c.out;
}

TEST(Printable, Utf8KeepsDrawnCharactersAndEscapesTheRest) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},  // é and a CJK character are drawn
      {"\033[2J\r", "\\x1B[2J\\r"},                              // C0 controls as in Printable
      {"\xC2\x9B" "2J", "\\xC2\\x9B2J"},                          // U+009B, a one-character CSI
      {"caf\xE9", "caf\\xE9"},                                   // Windows-1252, no UTF-8
      {"\xE2\x80\xAE" "abc", "\\xE2\\x80\\xAEabc"},             // U+202E turns the text round
      {"\xC0\xAF", "\\xC0\\xAF"},                                // an overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                      // a surrogate
      {"\xE6\x97", "\\xE6\\x97"},                                // cut short
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},                // four bytes
  };
  for (const Case& c : cases) EXPECT_EQ(vk::PrintableUtf8(c.in), c.out) << c.out;
}

}  // namespace
