// Scripts: one table of good lines with the action they give, one of bad
// lines with the message they give.
#include "vantik/cli/script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vantik/platform.hpp"

namespace vk::app {
namespace {

using Kind = ScriptAction::Kind;

// One line and the complete action expected from it. Every field is compared for every row, so a
// row that sets a property also checks that the key stays at its default, and a key row that
// property and value stay empty.
struct Good {
  const char* line;
  uint32_t time;
  Kind kind;
  const char* property;
  const char* value;  // Windows-1252
  Key key;
};

TEST(Script, GoodLines) {
  // Blanks around the value are dropped unless quotes hold them: "  3   " gives "3", while the
  // quoted "  padded  " keeps its blanks and loses the quotes. In the key rows the character
  // follows the modifier: Shift+a expects 'A', but Alt+O expects 'o' beside the code 'O'.
  const Good cases[] = {
      {"0s Caption = Hello, world", 0, Kind::SetProperty, "Caption", "Hello, world", {}},
      {"1.5s Length=40", 1500, Kind::SetProperty, "Length", "40", {}},
      {"  200ms   LedType =   3   ", 200, Kind::SetProperty, "LedType", "3", {}},
      {"1s Caption = \"  padded  \"", 1000, Kind::SetProperty, "Caption", "  padded  ", {}},
      {"1s Caption = a = b", 1000, Kind::SetProperty, "Caption", "a = b", {}},  // the first '=' splits
      {"1s Caption = # not a comment", 1000, Kind::SetProperty, "Caption", "# not a comment", {}},
      {"1s Caption =", 1000, Kind::SetProperty, "Caption", "", {}},  // an empty caption is a value
      {"2s Caption = caf\xC3\xA9", 2000, Kind::SetProperty, "Caption", "caf\xE9", {}},
      {"3s about", 3000, Kind::About, "", "", {}},
      {"3s ABOUT", 3000, Kind::About, "", "", {}},
      {"4s key Enter", 4000, Kind::Key, "", "", {VK_RETURN, 0, '\r'}},
      {"4s key esc", 4000, Kind::Key, "", "", {VK_ESCAPE, 0, 0x1B}},
      {"4s key Alt+O", 4000, Kind::Key, "", "", {'O', platform::kAlt, 'o'}},
      {"4s key Delete", 4000, Kind::Key, "", "", {VK_DELETE, 0, 0}},  // the line editor's keys
      {"4s key Shift+Plus", 4000, Kind::Key, "", "", {0xBB, platform::kShift, '+'}},
      {"4s key q", 4000, Kind::Key, "", "", {'Q', 0, 'q'}},
      {"4s key Shift+a", 4000, Kind::Key, "", "", {'A', platform::kShift, 'A'}},
  };
  for (const Good& c : cases) {
    Script s = ParseScript(c.line, "t.vts");
    // These two checks must be ASSERTs, since going on after a failure would index an empty list
    // of actions. The message guards errors[0] in the same way.
    ASSERT_TRUE(s.ok()) << c.line << ": " << (s.errors.empty() ? "" : s.errors[0]);
    ASSERT_EQ(s.actions.size(), 1u) << c.line;
    const ScriptAction& a = s.actions[0];
    EXPECT_EQ(a.time, c.time) << c.line;
    EXPECT_EQ(a.kind, c.kind) << c.line;
    EXPECT_EQ(a.property, c.property) << c.line;
    EXPECT_EQ(a.value, c.value) << c.line;
    EXPECT_EQ(a.key, c.key) << c.line;
    // Lines count from 1, and a text with no line break at its end still yields its line.
    EXPECT_EQ(a.line, 1);
  }
}

struct Bad {
  const char* line;
  // A std::string because one row joins KnownKeyNames() to its text at run time, and the row has
  // to own the result.
  std::string message;  // the whole message
};

TEST(Script, BadLinesNameFileLineAndProblem) {
  // Several rows fix which problem is reported first: "5 Caption = x" is otherwise a good line, so
  // only its time is named. In the last row 24000 hours are 1000 days, far over the 24 the clock
  // holds, and the message quotes the time without its plus sign.
  const Bad cases[] = {
      {"Caption = x", "t.vts:1: bad time: 'Caption' is not a duration; write it like 1.5s or 200ms"},
      {"5 Caption = x", "t.vts:1: bad time: '5' needs a unit (ms, s, m or h), as in 1.5s or 200ms"},
      {"1x about", "t.vts:1: bad time: '1x' has the unknown unit 'x' (use ms, s, m or h)"},
      {"1s", "t.vts:1: nothing to do after the time; write 'Property = value', 'about' or 'key NAME'"},
      {"1s jump", "t.vts:1: 'jump' is no action; write 'Property = value', 'about' or 'key NAME'"},
      {"1s about now", "t.vts:1: 'about' takes nothing after it"},
      {"1s key", std::string("t.vts:1: 'key' needs a key name: ") + KnownKeyNames()},
      {"1s = 3", "t.vts:1: a property name is missing before '='"},
      {"1s Led Type = 3", "t.vts:1: 'Led Type' is not a property name"},
      {"1s Caption = \"open", "t.vts:1: the value's opening quote has no closing quote at the end of the line"},
      {"+24000h about", "t.vts:1: bad time: '24000h' is too long (the clock goes up to 24 days)"},
  };
  for (const Bad& c : cases) {
    Script s = ParseScript(c.line, "t.vts");
    // Exactly one error per bad line.
    ASSERT_EQ(s.errors.size(), 1u) << c.line;
    EXPECT_EQ(s.errors[0], c.message) << c.line;
  }
  // The unknown key's message lists the known ones.
  Script s = ParseScript("1s key Hyper+Z", "t.vts");
  ASSERT_EQ(s.errors.size(), 1u);
  // rfind with position 0 finds only a match at the very start, so this is a prefix test that
  // leaves the rest of the key list open.
  EXPECT_EQ(s.errors[0].rfind("t.vts:1: unknown key 'Hyper+Z'; known keys: Enter", 0), 0u) << s.errors[0];
}

TEST(Script, WholeFileCommentsRelativeTimesOrderAndEveryError) {
  const char* text =
      "\xEF\xBB\xBF# a playlist\r\n"
      "\r\n"
      "2s Caption = second\r\n"
      "+1s Caption = third\n"        // 3 s: relative to the line before
      "1s Caption = first\n"
      "1s key Enter\n"               // same time as the line before: stays after it
      "oops\n"
      "9s Caption = \xE6\x97\xA5\n"  // a character outside Windows-1252
      "5s warp\n";
  Script s = ParseScript(text, "list.vts");
  ASSERT_EQ(s.errors.size(), 2u);
  EXPECT_EQ(s.errors[0].rfind("list.vts:7: ", 0), 0u) << s.errors[0];
  EXPECT_EQ(s.errors[1].rfind("list.vts:9: ", 0), 0u) << s.errors[1];
  ASSERT_EQ(s.actions.size(), 5u);
  EXPECT_EQ(s.actions[0].value, "first");
  EXPECT_EQ(s.actions[1].kind, Kind::Key);
  EXPECT_EQ(s.actions[1].line, 6);
  EXPECT_EQ(s.actions[2].value, "second");
  EXPECT_EQ(s.actions[3].value, "third");
  EXPECT_EQ(s.actions[3].time, 3000u);
  EXPECT_EQ(s.actions[4].value, "?");
  EXPECT_EQ(s.replacedLines, std::vector<int>{8});
}

TEST(Script, UnreadableFileIsOneErrorNamingIt) {
  Script missing = LoadScript("/nonexistent/dir/list.vts");
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_NE(missing.errors[0].find("/nonexistent/dir/list.vts: cannot read the script"), std::string::npos);

  // A folder exists and may even open for reading, so this covers a failure that a check for a
  // missing file would not catch.
  Script dir = LoadScript(std::filesystem::temp_directory_path().string());
  ASSERT_EQ(dir.errors.size(), 1u);
  EXPECT_NE(dir.errors[0].find("cannot read the script"), std::string::npos);

  const auto path = std::filesystem::temp_directory_path() / "vantik_script_test.vts";
  { std::ofstream(path) << "1s about\n"; }
  // The stream that wrote the file was a temporary, destroyed at the end of its statement, so the
  // text is flushed and closed before it is loaded here.
  Script ok = LoadScript(path.string());
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.actions.size(), 1u);
  std::filesystem::remove(path);
}

// A device or pipe that never ends (/dev/zero) is refused at the size
// limit, as a form file is, instead of being read until memory runs out.
TEST(Script, AnEndlessFileIsRefusedAtTheSizeLimit) {
  Script endless = LoadScript("/dev/zero");
  ASSERT_EQ(endless.errors.size(), 1u);
  EXPECT_EQ(endless.errors[0], "/dev/zero: cannot read the script: it is larger than " +
                                   std::to_string(kMaxScriptBytes) + " bytes");
  // What was read before the limit is not parsed into a partial script.
  EXPECT_TRUE(endless.actions.empty());
}

}  // namespace
}  // namespace vk::app
