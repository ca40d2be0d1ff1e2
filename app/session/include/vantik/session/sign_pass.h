// sign_pass.h: how long the sign takes to show its whole message once, and
// the captures of a recording that loops without a jump.
//
// The sign moves one column a scroll step, and a pass is as long as the
// engine's rules say (vantik/engine/sign_rules.h). The frames of the sign
// repeat after every pass once the sign is full, and with Flash on after
// every flash period (two flash steps) as well.
//
// Errors: none; every input gives a pass of at least one column.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "vantik/engine/sign_rules.h"

namespace vk::app {

inline constexpr uint32_t kColumnMs = engine::kScrollStepMs;
inline constexpr uint32_t kFlashPeriodMs = 2 * engine::kFlashStepMs;  // one step lit, one inverted

// The message length the sign counts for a caption (Windows-1252, as the host
// stores it): the caption's length, cut to 254, plus one; 36 for an empty
// caption, which leaves the demonstration text running.
[[nodiscard]] int MessageTextLength(std::string_view caption);
// The first scroll tick (counted from 1, the first tick after the sign's
// timer started) at which the sign is full, every visible column fed by a
// tick of its own, and a new pass begins.
[[nodiscard]] int FirstFullPassTick(int passColumns, int length);
// The sign's time of `passes` passes, rounded up to the nearest multiple of
// it that is also a whole number of flash periods when `flash` is on.
[[nodiscard]] uint32_t LoopSpanMs(int passColumns, int passes, bool flash);

// A recording's captures: when each is taken on the sign's clock, and how
// long (hundredths of a second) a GIF shows it.
struct Captures {
  std::vector<uint32_t> times;
  std::vector<int> delaysCs;
};
// Captures spread evenly over `spanMs` of the sign's clock from `startMs`,
// about `fps` a second of the recording, which runs `speed` times as fast as
// the sign's clock (at least one). The capture after the last one would fall
// at startMs + spanMs, so a span of whole passes loops without a jump; the
// delays add up to the recording's time of the span.
[[nodiscard]] Captures LoopCaptures(uint32_t startMs, uint32_t spanMs, int fps, double speed);

}  // namespace vk::app
