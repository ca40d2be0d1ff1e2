// Tests of property values as text: what a person may type for each type of
// property, and how the form file writes Booleans and enumerated values.
#include <gtest/gtest.h>

#include "property_value.h"

namespace v = vk::host::value;

namespace {

TEST(PropertyValue, IntegersWithinTheirRange) {
  EXPECT_EQ(v::ParseInteger("-32768", -32768, 32767), -32768);
  EXPECT_EQ(v::ParseInteger(" 32767 ", -32768, 32767), 32767);
  EXPECT_EQ(v::ParseInteger("+5", -32768, 32767), 5);
  EXPECT_FALSE(v::ParseInteger("32768", -32768, 32767));
  EXPECT_FALSE(v::ParseInteger("-32769", -32768, 32767));
  EXPECT_FALSE(v::ParseInteger("99999999999999999999", -32768, 32767));
  for (const char* bad : {"", " ", "1.5", "12a", "0x10", "- 1", "+-1"}) EXPECT_FALSE(v::ParseInteger(bad, -32768, 32767)) << bad;
}

TEST(PropertyValue, Booleans) {
  for (const char* t : {"True", "true", "TRUE", "-1", " -1 "}) EXPECT_EQ(v::ParseBool(t), true) << t;
  for (const char* f : {"False", "false", "0"}) EXPECT_EQ(v::ParseBool(f), false) << f;
  for (const char* bad : {"1", "yes", "", "-2", "Truee"}) EXPECT_FALSE(v::ParseBool(bad)) << bad;
  EXPECT_EQ(v::FileBool(true), "-1  'True");
  EXPECT_EQ(v::FileBool(false), "0  'False");
}

TEST(PropertyValue, EnumeratedByNumberOrValueText) {
  const std::vector<std::string> texts = {" 0 - Mono Small", " 1 - Mono", " 2 - Small", " 3 - Normal"};
  EXPECT_EQ(v::ParseEnum("3", texts, 3), 3);
  EXPECT_EQ(v::ParseEnum(" 1 - Mono", texts, 3), 1);  // with its leading blank
  EXPECT_EQ(v::ParseEnum("2 - small", texts, 3), 2);  // without, any case
  EXPECT_FALSE(v::ParseEnum("4", texts, 3));          // above enumMax
  EXPECT_FALSE(v::ParseEnum("-1", texts, 3));
  EXPECT_FALSE(v::ParseEnum("3 - Normal", texts, 2));  // a text beyond enumMax
  EXPECT_FALSE(v::ParseEnum("", texts, 3));
  EXPECT_EQ(v::FileEnum(1, texts), "1  ' 1 - Mono");
}

}  // namespace
