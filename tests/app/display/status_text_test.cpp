// Lines that fit a width without cutting a word, the line editor with its
// cursor and scrolling, and the rate meter.
#include <gtest/gtest.h>

#include "vantik/display/rate_meter.h"
#include "vantik/cli.hpp"
#include "vantik/win16.h"

namespace vk::app {
namespace {

const std::vector<Field> kStatus = {
    {"Caption: Open nine to five", "Open nine to five", 6, true},
    {"Length 30", "Len 30", 5},
    {"LedType 1 - Mono", "type 1", 3},
    {"Flash on", "flash", 2},
    {"5.0 columns/s", "5.0/s", 4},
};

TEST(FitFields, GivesWayFieldByFieldAndNeverCutsAWord) {
  struct Case {
    int width;
    const char* want;
  } cases[] = {
      // Everything fits as it is.
      {200, "Caption: Open nine to five | Length 30 | LedType 1 - Mono | Flash on | 5.0 columns/s"},
      // Brief separators, then brief forms from the least important field.
      {80, "Caption: Open nine to five|Length 30|LedType 1 - Mono|Flash on|5.0 columns/s"},
      {60, "Caption: Open nine to five|Length 30|type 1|flash|5.0/s"},
      {43, "Open nine to five|Len 30|type 1|flash|5.0/s"},
      // Then fields go, the least important first, rather than the caption
      // losing words.
      {39, "Open nine to five|Len 30|type 1|5.0/s"},
      {30, "Open nine to five|Len 30|5.0/s"},
      {20, "Open nine to five"},
      // One field left, cut at a word.
      {12, "Open nine…"},
      {1, "…"},
      {0, ""},
  };
  for (const Case& c : cases) {
    const std::string line = FitFields(kStatus, c.width, " | ", "|");
    EXPECT_EQ(line, c.want) << "width " << c.width;
    EXPECT_LE(TextColumns(line), c.width) << "width " << c.width;
  }
}

TEST(FitFields, AFieldWithoutABriefFormGoesInsteadOfShrinking) {
  const std::vector<Field> fields = {{"c caption", "c caption", 9}, {"Enabled on", "", 1}, {"q quit", "q quit", 10}};
  EXPECT_EQ(FitFields(fields, 19, "  ", " "), "c caption q quit");
}

TEST(ShortenAtWord, CutsAtTheLastBlankOrInsideALongWord) {
  EXPECT_EQ(ShortenAtWord("hello world", 11), "hello world");
  EXPECT_EQ(ShortenAtWord("hello world", 10), "hello…");
  EXPECT_EQ(ShortenAtWord("abcdefghij", 5), "abcd…");
  EXPECT_EQ(ShortenAtWord("\xC3\xA9\xC3\xA9\xC3\xA9 x", 4), "\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6");  // columns, not bytes
}

// Keys as the session passes them on.
void Type(LineEditor& e, const std::string& text) {
  for (char c : text) e.Key(0, 0, c);
}

TEST(LineEditor, MovesAndEditsAroundTheCursor) {
  LineEditor e;
  e.Open("Caption: ", "HELO");
  EXPECT_EQ(e.cursor(), 4u);
  e.Key(VK_LEFT, 0, 0);
  Type(e, "L");  // inserted before the cursor
  EXPECT_EQ(e.text(), "HELLO");
  e.Key(VK_HOME, 0, 0);
  e.Key(VK_DELETE, 0, 0);  // the character under the cursor
  EXPECT_EQ(e.text(), "ELLO");
  e.Key(VK_BACK, 0, 0);  // nothing before the start
  EXPECT_EQ(e.text(), "ELLO");
  e.Key(VK_END, 0, 0);
  e.Key(VK_DELETE, 0, 0);  // nothing after the end
  e.Key(VK_BACK, 0, 0);
  EXPECT_EQ(e.text(), "ELL");
  e.Key(VK_RIGHT, 0, 0);  // stays at the end
  Type(e, "!");
  EXPECT_EQ(e.text(), "ELL!");
  e.Key('A', 2 /* Ctrl */, 1);
  EXPECT_EQ(e.text(), "ELL!") << "a Ctrl key typed a character";
  EXPECT_EQ(e.Key(VK_RETURN, 0, '\r'), LineEditor::Result::Done);
  EXPECT_EQ(e.Key(VK_ESCAPE, 0, 0x1B), LineEditor::Result::Cancelled);

  LineEditor full;
  full.Open("", std::string(300, 'x'));
  EXPECT_EQ(full.text().size(), LineEditor::kMaxLength);
  Type(full, "y");
  EXPECT_EQ(full.text().size(), LineEditor::kMaxLength);
}

// A name offered selected: typing replaces it, an arrow keeps it.
TEST(LineEditor, ASelectedTextIsReplacedByTypingAndKeptByTheArrows) {
  LineEditor typed;
  typed.Open("Save the form as: ", "lumaro.frm", true);
  const StatusText shown = typed.Show(80, "");
  EXPECT_EQ(std::pair(shown.selectFrom, shown.selectTo), std::pair(18, 28));
  typed.Key(VK_SHIFT, 1, 0);  // a key that types nothing keeps the selection
  EXPECT_TRUE(typed.selected());
  Type(typed, "shop.frm");
  EXPECT_EQ(typed.text(), "shop.frm");
  EXPECT_FALSE(typed.selected());
  EXPECT_EQ(typed.Show(80, "").selectTo, typed.Show(80, "").selectFrom);

  LineEditor moved;
  moved.Open("", "lumaro.frm", true);
  moved.Key(VK_LEFT, 0, 0);
  Type(moved, "2");
  EXPECT_EQ(moved.text(), "lumaro.fr2m");

  LineEditor cleared;
  cleared.Open("", "lumaro.frm", true);
  cleared.Key(VK_BACK, 0, 0);
  EXPECT_EQ(cleared.text(), "");
  LineEditor kept;
  kept.Open("", "lumaro.frm", true);
  EXPECT_EQ(kept.Key(VK_RETURN, 0, '\r'), LineEditor::Result::Done);
  EXPECT_EQ(kept.text(), "lumaro.frm");
}

TEST(LineEditor, ShowsTheCursorAndScrollsOnlyWhenItWouldLeaveTheView) {
  LineEditor e;
  e.Open("> ", "");
  Type(e, "abcdefghijklmnopqrst");  // 20 characters into a 12-column line
  StatusText v = e.Show(12, " (Enter)");
  // The prompt, a marker for what scrolled out, the end of the text, the
  // cursor after it; no room for the suffix.
  EXPECT_EQ(v.text, "> \xE2\x80\xA6mnopqrst");
  EXPECT_EQ(v.cursor, 11) << "the last column, after the text";

  // Moving left inside the view does not scroll it.
  for (int i = 0; i < 5; ++i) e.Key(VK_LEFT, 0, 0);
  v = e.Show(12, " (Enter)");
  EXPECT_EQ(v.text, "> \xE2\x80\xA6mnopqrst");
  EXPECT_EQ(v.cursor, 6);

  // Home: the start is in view, the rest marked.
  e.Key(VK_HOME, 0, 0);
  v = e.Show(12, " (Enter)");
  EXPECT_EQ(v.text, "> abcdefghi\xE2\x80\xA6");
  EXPECT_EQ(v.cursor, 2);

  // A short text shows whole with the suffix.
  LineEditor s;
  s.Open("> ", "hi");
  v = s.Show(40, " (Enter)");
  EXPECT_EQ(v.text, "> hi (Enter)");
  EXPECT_EQ(v.cursor, 4);
}

TEST(LineEditor, EveryViewFitsAndHoldsTheCursor) {
  LineEditor e;
  e.Open("Caption: ", std::string("the quick brown fox jumps over the lazy dog"));
  const uint16_t moves[] = {VK_LEFT, VK_LEFT, VK_HOME, VK_RIGHT, VK_END, VK_BACK, VK_LEFT, VK_DELETE, VK_HOME, VK_DELETE};
  for (int width : {12, 20, 39}) {
    for (uint16_t k : moves) {
      e.Key(k, 0, 0);
      const StatusText v = e.Show(width, "  (Enter to set, Esc to cancel)");
      EXPECT_LE(TextColumns(v.text), width) << v.text;
      EXPECT_GE(v.cursor, 9);
      EXPECT_LT(v.cursor, width);
    }
  }
}

TEST(RateMeter, IsTheMedianGapOfTheLastFiveSecondsAndFallsToZeroWhenStopped) {
  RateMeter m;
  int64_t t = 1000;
  EXPECT_LT(m.Rate(t), 0) << "a rate before a second was watched";
  for (int i = 0; i < 30; ++i, t += 200) m.Presented(t);
  EXPECT_DOUBLE_EQ(m.Rate(t), 5.0);
  // A key restarts the sign's timer (a longer gap) and the form repaints at
  // once (a short one): the figure does not move.
  m.Presented(t + 50);
  t += 400;
  for (int i = 0; i < 3; ++i, t += 200) m.Presented(t);
  EXPECT_DOUBLE_EQ(m.Rate(t - 200), 5.0);
  // Faster ticks take over once they are most of the window.
  for (int i = 0; i < 40; ++i, t += 100) m.Presented(t);
  EXPECT_DOUBLE_EQ(m.Rate(t - 100), 10.0);
  // Stopped: 0 after a second without a present.
  EXPECT_DOUBLE_EQ(m.Rate(t + 1200), 0.0);

  // Shown once a second.
  RateMeter shown;
  double rate = -2;
  EXPECT_FALSE(shown.Update(0, &rate));
  EXPECT_TRUE(shown.Due(1000));
  EXPECT_TRUE(shown.Update(1000, &rate));
  EXPECT_DOUBLE_EQ(rate, 0.0);
  EXPECT_FALSE(shown.Update(1500, &rate));
}

}  // namespace
}  // namespace vk::app
