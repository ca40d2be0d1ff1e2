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

}  // namespace
