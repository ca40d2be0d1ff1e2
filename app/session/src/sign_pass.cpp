// Where a recording of whole passes starts and how long it runs, and its
// captures.
#include "vantik/session/sign_pass.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vk::app {

int MessageTextLength(std::string_view caption) {
  if (caption.empty()) return engine::kDemonstrationTextLength;
  // The control copies the caption's start, up to the first zero byte.
  const size_t end = std::min(caption.find('\0'), caption.size());
  if (end == 0) return engine::kDemonstrationTextLength;
  return static_cast<int>(std::min<size_t>(end, engine::kCaptionCap)) + 1;
}

int FirstFullPassTick(int passColumns, int length) {
  // Tick k shows in visible column c the column fed by tick k - n + c, so
  // the sign is full from tick n + 1; tick k feeds the pass's first column
  // when k - 1 is a multiple of the pass.
  const int n = std::clamp(length, 0, engine::kMaxLength);
  const int full = n + 1;
  return 1 + (full - 1 + passColumns - 1) / passColumns * passColumns;
}

uint32_t LoopSpanMs(int passColumns, int passes, bool flash) {
  const uint64_t span = static_cast<uint64_t>(passColumns) * std::max(1, passes) * kColumnMs;
  if (!flash) return static_cast<uint32_t>(span);
  return static_cast<uint32_t>(std::lcm(span, static_cast<uint64_t>(kFlashPeriodMs)));
}

Captures LoopCaptures(uint32_t startMs, uint32_t spanMs, int fps, double speed) {
  const double recordedMs = static_cast<double>(spanMs) / speed;
  const int frames = std::max(1, static_cast<int>(std::lround(recordedMs * fps / 1000.0)));
  Captures c;
  for (int k = 0; k < frames; ++k) {
    c.times.push_back(startMs + static_cast<uint32_t>(static_cast<uint64_t>(spanMs) * k / frames));
    // Each delay ends where the recording's time of the next capture
    // rounds to, so the delays add up to the whole span.
    const auto at = [&](int i) { return std::lround(recordedMs * i / frames / 10.0); };
    c.delaysCs.push_back(static_cast<int>(at(k + 1) - at(k)));
  }
  return c;
}

}  // namespace vk::app
