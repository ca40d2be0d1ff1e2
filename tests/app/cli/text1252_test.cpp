// UTF-8 from people to the host's Windows-1252 and back.
#include "vantik/cli/text1252.h"

#include <gtest/gtest.h>

namespace vk::app {
namespace {

struct Case {
  const char* utf8;
  const char* cp1252;
  int replaced;
};

TEST(Text1252, ConvertsAndCountsWhatItCannotHold) {
  const Case cases[] = {
      {"HELLO, world 123", "HELLO, world 123", 0},
      {"caf\xC3\xA9", "caf\xE9", 0},                  // é in the Latin-1 half
      {"\xE2\x82\xAC" "5", "\x80" "5", 0},            // € lives at 0x80
      {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94", 0},  // curly quotes 0x93 0x94
      {"\xC5\xB8", "\x9F", 0},                        // Ÿ
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??", 2},          // CJK: one '?' per character
      {"a\xF0\x9F\x98\x80" "b", "a?b", 1},            // an emoji, 4 bytes, one '?'
      {"\xC2\x81", "?", 1},                           // U+0081: a C1 control that 0x81 does not mean
      {"x\xFFy", "x?y", 1},                           // a byte that starts nothing
      {"\xC3", "?", 1},                               // cut off at the end
      {"\xE0\x80\xAF", "???", 3},                     // overlong: each byte refused
      {"\xED\xA0\x80", "???", 3},                     // a surrogate
  };
  for (const Case& c : cases) {
    int replaced = -1;
    EXPECT_EQ(Utf8To1252(c.utf8, &replaced), c.cp1252) << c.utf8;
    EXPECT_EQ(replaced, c.replaced) << c.utf8;
  }
}

TEST(Text1252, EveryDefinedCodeRoundTrips) {
  for (int c = 1; c < 256; ++c) {
    const std::string one(1, static_cast<char>(c));
    const std::string utf8 = Cp1252ToUtf8(one);
    if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) {
      EXPECT_EQ(utf8, "\xEF\xBF\xBD") << c;  // undefined in Windows-1252
      continue;
    }
    int replaced = -1;
    EXPECT_EQ(Utf8To1252(utf8, &replaced), one) << c;
    EXPECT_EQ(replaced, 0) << c;
  }
}

TEST(Text1252, NamesCompareInAnyCaseOfTheirAsciiLetters) {
  EXPECT_TRUE(EqualsNoCase("LedType", "ledtype"));
  EXPECT_FALSE(EqualsNoCase("Led", "LedType"));
  EXPECT_FALSE(EqualsNoCase("\xC4", "\xE4"));  // Windows-1252 letters are not folded
  EXPECT_TRUE(StartsWithNoCase("Ctrl+A", "ctrl+"));
  EXPECT_FALSE(StartsWithNoCase("ctr", "ctrl+"));
  EXPECT_TRUE(EndsWithNoCase("SIGN.GIF", ".gif"));
  EXPECT_FALSE(EndsWithNoCase("gif", ".gif"));
  EXPECT_TRUE(EndsWithNoCase("", ""));
}

}  // namespace
}  // namespace vk::app
