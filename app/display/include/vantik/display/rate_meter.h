// rate_meter.h: a sign's columns per second as a display sees them, and
// each sign's of a form.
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
#include <functional>
#include <map>
#include <vector>

#include "vantik/win16.h"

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

// Each sign's rate of its own: a RateMeter for each window whose timer drew
// what a present shows (platform::WindowsDrawnByTimers), so several signs
// ticking together do not make one figure of all their presents.
class SignRates {
 public:
  // Inside Present.
  void Presented(int64_t nowMs);
  // For each of `windows` (the signs'), once a second, `each(window, rate)`
  // with its rate (0 for a sign that draws nothing); meters of windows no
  // longer among them are forgotten.
  void Update(int64_t nowMs, const std::vector<HWND>& windows, const std::function<void(HWND, double)>& each);
  // A second has gone since some sign's last rate (or none was given yet).
  [[nodiscard]] bool Due(int64_t nowMs) const;

 private:
  std::map<HWND, RateMeter> meters_;
};

}  // namespace vk::app
