// Durations as written on the command line and in scripts.
#include "vantik/cli/duration.h"

#include <gtest/gtest.h>

namespace vk::app {
namespace {

struct Good {
  const char* text;
  uint32_t ms;
};

TEST(Duration, ReadsEveryUnitAndSums) {
  const Good cases[] = {
      {"0", 0},
      {"200ms", 200},
      {"1.5s", 1500},
      {"0.1s", 100},        // exact, no binary fraction creeping in
      {"2m", 120000},
      {"1m30s", 90000},     // parts add up
      {"1h", 3600000},
      {"0.001s", 1},
      {"2.50s", 2500},      // trailing zero of the fraction
      {"1.0000000000s", 1000},
      {"2147483647ms", 2147483647u},
  };
  for (const Good& c : cases) {
    DurationResult d = ParseDuration(c.text);
    EXPECT_TRUE(d.ok) << c.text << ": " << d.error;
    EXPECT_EQ(d.ms, c.ms) << c.text;
  }
}

struct Bad {
  const char* text;
  const char* says;  // part of the message
};

TEST(Duration, NamesWhatIsWrong) {
  const Bad cases[] = {
      {"", "empty"},
      {"5", "needs a unit"},            // only 0 may go without one
      {"1.5", "needs a unit"},
      {"3 s", "needs a unit"},          // the blank ends the number
      {"2sec", "unknown unit 'sec'"},
      {"s", "not a duration"},
      {"-1s", "not a duration"},
      {"0.0005s", "whole number of milliseconds"},
      {"2147483648ms", "too long"},
      {"999999h", "too long"},
      {"1.s5", "needs a unit"},         // "1.s" then a bare 5
  };
  for (const Bad& c : cases) {
    DurationResult d = ParseDuration(c.text);
    EXPECT_FALSE(d.ok) << c.text;
    EXPECT_NE(d.error.find(c.says), std::string::npos) << c.text << " gave: " << d.error;
  }
}

TEST(Duration, FormatsReadBack) {
  for (uint32_t ms : {0u, 1u, 200u, 1000u, 1500u, 61005u}) {
    DurationResult d = ParseDuration(FormatDuration(ms));
    ASSERT_TRUE(d.ok) << FormatDuration(ms);
    EXPECT_EQ(d.ms, ms);
  }
  EXPECT_EQ(FormatDuration(1500), "1.5s");
  EXPECT_EQ(FormatDuration(200), "200ms");
}

}  // namespace
}  // namespace vk::app
