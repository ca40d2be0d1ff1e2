// What the program knows of the sign without running it: the length of a
// pass of the message, the captures of a recording that loops, and the
// characters the font shows blank.
#include <gtest/gtest.h>

#include <numeric>

#include "vantik/cli.hpp"
#include "vantik/session/sign_pass.h"

namespace vk::app {
namespace {

TEST(SignPass, APassEndsWhereTheScrollStepWrapsOrIsCapped) {
  struct PassCase {
    const char* what;
    int textLength, length, columns;
  };
  const PassCase cases[] = {
      {"HI on 30: the sign is wider, a pass is its width less one", 3, 30, 29},
      {"the demonstration text: its 180 columns less one", 36, 30, 179},
      {"40 characters: the caption's 200 columns and 4 dark ones", 41, 30, 204},
      {"a caption past 204 characters: the cap at 1024", 211, 30, 1023},
      {"a sign past 1024 columns: the cap too", 3, 1500, 1023},
      {"a sign of no columns still steps the message", 3, 0, 14},
      {"a Length past the display matrix counts as 1999", 3, 5000, 1023},
  };
  for (const PassCase& c : cases) EXPECT_EQ(engine::PassColumns(c.length, c.textLength), c.columns) << c.what;

  EXPECT_EQ(MessageTextLength(""), 36) << "an empty caption leaves the demonstration text";
  EXPECT_EQ(MessageTextLength("Hello"), 6);
  EXPECT_EQ(MessageTextLength(std::string(300, 'x')), 255) << "cut to 254";
}

TEST(SignPass, TheLoopStartsOnAFullSignAndSpansWholePassesAndFlashPeriods) {
  // Tick k shows the columns fed by ticks k - 30 .. k - 1: full from tick 31;
  // the first pass of 29 to begin after that begins at tick 59.
  EXPECT_EQ(FirstFullPassTick(29, 30), 59);
  EXPECT_EQ(FirstFullPassTick(179, 30), 180);
  EXPECT_EQ(FirstFullPassTick(14, 0), 1);
  EXPECT_EQ(LoopSpanMs(29, 1, false), 5800u);
  EXPECT_EQ(LoopSpanMs(29, 3, false), 17400u);
  EXPECT_EQ(LoopSpanMs(29, 1, true), 58000u) << "29 steps of 200 ms meet 2 s of flash after 58 s";
  EXPECT_EQ(LoopSpanMs(30, 1, true), 6000u);
}

TEST(SignPass, CapturesSpreadEvenlyAndTheirDelaysAddUpToTheSpan) {
  struct CaptureCase {
    int fps;
    double speed;
    size_t frames;
  };
  // 5800 ms of the sign: 29 captures at 5 fps, 17 at 3, 15 when it runs
  // twice as fast (14.5 rounded), 58 at half the speed.
  const CaptureCase cases[] = {{5, 1, 29}, {3, 1, 17}, {5, 2, 15}, {5, 0.5, 58}, {100, 20, 29}};
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fps << " fps at speed " << c.speed);
    const Captures captures = LoopCaptures(11800, 5800, c.fps, c.speed);
    ASSERT_EQ(captures.times.size(), c.frames);
    ASSERT_EQ(captures.delaysCs.size(), c.frames);
    EXPECT_EQ(captures.times.front(), 11800u);
    for (size_t k = 1; k < c.frames; ++k) {
      const uint32_t step = captures.times[k] - captures.times[k - 1];
      EXPECT_LE(step - 5800 / c.frames, 1u) << "capture " << k;
    }
    EXPECT_EQ(std::accumulate(captures.delaysCs.begin(), captures.delaysCs.end(), 0), static_cast<int>(580 / c.speed));
  }
  EXPECT_EQ(LoopCaptures(0, 5800, 5, 1).delaysCs, std::vector<int>(29, 20));
}

TEST(SignFont, NamesEachCharacterShownBlankOnce) {
  struct BlankCase {
    const char* text;  // Windows-1252
    const char* notice;
  };
  const BlankCase cases[] = {
      {"Hello World 2026", ""},
      {"vantik: the Lumaro LED sign", "':' shows blank"},
      {"Hi! Hi!", "'!' shows blank"},
      {"10:30, ok?", "':', ',' and '?' show blank"},
      {"caf\xE9 \x80", "'\xC3\xA9' and '\xE2\x82\xAC' show blank"},  // as UTF-8 in the notice
      {"a\tb\x1b[2J", "'\\t', '\\x1B' and '[' show blank"},          // no control code reaches a terminal
  };
  for (const BlankCase& c : cases) EXPECT_EQ(BlankNotice(ShownBlank(c.text)), c.notice) << c.text;
}

}  // namespace
}  // namespace vk::app
