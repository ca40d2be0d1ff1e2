// rate_meter.h: the sign's columns per second as a display sees them.
//
// A display presents after something drew; the presents of a timer's
// drawing (one a scroll tick on a running sign) are the ones it passes
// here, so keys pressed fast do not count and the rate is the sign's. It is
// taken over
// the last 5 s, as the median time between presents: a single odd gap (a key
// that restarted the sign's timer, a redraw after a resize) moves it by
// nothing, and a steady sign shows a steady figure. A sign that stopped
// shows 0 once no present came for three of its usual gaps (and at least a
// second).
//
// Errors: none; the clock is passed in, so tests step it.
#pragma once

#include <cstdint>
#include <deque>

namespace vk::app {

// Milliseconds of a monotonic clock, for the displays.
[[nodiscard]] int64_t MonotonicMs();

class RateMeter {
 public:
  static constexpr int64_t kWindowMs = 5000;

  void Presented(int64_t nowMs);
  // The rate now, in presents a second; -1 until the meter has watched for a
  // second.
  [[nodiscard]] double Rate(int64_t nowMs) const;
  // True once a second, with the rate to show: the display redraws to show
  // it.
  [[nodiscard]] bool Update(int64_t nowMs, double* rate);
  // A second has gone since the last Update that gave a rate.
  [[nodiscard]] bool Due(int64_t nowMs) const { return startedAt_ < 0 || nowMs - shownAt_ >= 1000; }

 private:
  void Forget(int64_t nowMs) const;
  mutable std::deque<int64_t> times_;
  int64_t startedAt_ = -1;
  int64_t shownAt_ = 0;
};

}  // namespace vk::app
