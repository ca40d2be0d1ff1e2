// Tests of property values as text: what a person may type for each type of
// property, and how the form file writes Booleans and enumerated values.
#include <gtest/gtest.h>

#include <optional>

#include "property_value.h"

namespace v = vk::host::value;

namespace {

TEST(PropertyValue, IntegersWithinTheirRange) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;  // within -32768..32767
  } cases[] = {
      {"-32768", -32768},
      {" 32767 ", 32767},
      {"+5", 5},
      {"007", 7},             // leading zeros are decimal
      {"&H1E", 30},           // hexadecimal as the host writes colours and numbers
      {"&h7fff", 32767},
      {"&HFFFF", -1},         // an Integer of 16 bits
      {"&H8000", -32768},
      {"&HFFFF&", std::nullopt},  // a Long: 65535, out of range here
      {"&H1E&", 30},
      {"&HFFFFFFFF&", -1},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"&H", std::nullopt},
      {"&H12345", std::nullopt},  // five digits make no Integer
      {"&HG1", std::nullopt},
      {"&H-1", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"1.5", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
      {"- 1", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(v::ParseInteger(c.text, -32768, 32767), c.value) << "'" << c.text << "'";
}

// Every spelling of a Boolean the host reads: True and False in any case,
// and any number, 0 being False.
TEST(PropertyValue, Booleans) {
  for (const char* t : {"True", "true", "TRUE", "-1", " -1 ", "1", "5", "-2", "&HFFFF", "&H1&", "2147483647"})
    EXPECT_EQ(v::ParseBool(t), true) << t;
  for (const char* f : {"False", "false", "0", "00", "&H0", "-0"}) EXPECT_EQ(v::ParseBool(f), false) << f;
  for (const char* bad : {"yes", "", "Truee", "1.0", "99999999999", "&HZ"}) EXPECT_FALSE(v::ParseBool(bad)) << bad;
  EXPECT_EQ(v::FileBool(true), "-1  'True");
  EXPECT_EQ(v::FileBool(false), "0   'False");
}

TEST(PropertyValue, EnumeratedByNumberOrValueText) {
  const std::vector<std::string> texts = {" 0 - Mono Small", " 1 - Mono", " 2 - Small", " 3 - Normal"};
  EXPECT_EQ(v::ParseEnum("3", texts, 3), 3);
  EXPECT_EQ(v::ParseEnum("&H2", texts, 3), 2);
  EXPECT_EQ(v::ParseEnum(" 1 - Mono", texts, 3), 1);  // with its leading blank
  EXPECT_EQ(v::ParseEnum("2 - small", texts, 3), 2);  // without, any case
  EXPECT_FALSE(v::ParseEnum("4", texts, 3));          // above enumMax
  EXPECT_FALSE(v::ParseEnum("-1", texts, 3));
  EXPECT_FALSE(v::ParseEnum("3 - Normal", texts, 2));  // a text beyond enumMax
  EXPECT_FALSE(v::ParseEnum("", texts, 3));
  // Written as the host writes it: the number, then the text without "N - ".
  EXPECT_EQ(v::FileEnum(3, texts), "3  'Normal");
  EXPECT_EQ(v::FileEnum(0, {"(none)"}), "0  '(none)");
  EXPECT_EQ(v::FileEnum(4, texts), "4");
}

}  // namespace
