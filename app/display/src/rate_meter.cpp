// The rate of presents over a window of 5 s, a sign's and each sign's.
#include "vantik/display/rate_meter.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "vantik/platform.hpp"

namespace vk::app {

// A steady clock does not jump when the system time is set; only differences between its values
// mean anything.
int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Relies on times being added in ascending order, so the oldest is at the front.
void RateMeter::Forget(int64_t nowMs) const {
  while (!times_.empty() && nowMs - times_.front() > kWindowMs) times_.pop_front();
}

void RateMeter::Presented(int64_t nowMs) {
  if (startedAt_ < 0) startedAt_ = shownAt_ = nowMs;
  times_.push_back(nowMs);
  Forget(nowMs);
}

// Gives -1 during the first second and 0 when presents have stopped. Otherwise it uses the median
// gap, so one stall hardly counts: gaps of 100, 100 and 400 ms give 10 a second.
double RateMeter::Rate(int64_t nowMs) const {
  if (startedAt_ < 0 || nowMs - startedAt_ < 1000) return -1;
  Forget(nowMs);
  if (times_.size() < 2) return 0;
  std::vector<int64_t> gaps;
  gaps.reserve(times_.size() - 1);
  for (size_t i = 1; i < times_.size(); ++i) gaps.push_back(times_[i] - times_[i - 1]);
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
  const int64_t median = std::max<int64_t>(1, gaps[gaps.size() / 2]);
  // A slow sign gets three of its own gaps before it counts as stopped: 1500 ms at a median of
  // 500.
  if (nowMs - times_.back() > std::max<int64_t>(1000, 3 * median)) return 0;
  return 1000.0 / static_cast<double>(median);
}

// Reports at most once a second; on false, *rate is left untouched.
bool RateMeter::Update(int64_t nowMs, double* rate) {
  if (startedAt_ < 0) startedAt_ = shownAt_ = nowMs;
  if (nowMs - shownAt_ < 1000) return false;
  shownAt_ = nowMs;
  *rate = Rate(nowMs);
  return true;
}

void SignRates::Presented(int64_t nowMs) {
  for (HWND window : platform::WindowsDrawnByTimers()) meters_[window].Presented(nowMs);
}

void SignRates::Update(int64_t nowMs, const std::vector<HWND>& windows, const std::function<void(HWND, double)>& each) {
  // Meters of windows no longer listed go first, so a closed sign is not reported or kept.
  std::erase_if(meters_, [&](const auto& m) { return std::find(windows.begin(), windows.end(), m.first) == windows.end(); });
  for (HWND window : windows)
    if (double rate = 0; meters_[window].Update(nowMs, &rate)) each(window, rate);
}

bool SignRates::Due(int64_t nowMs) const {
  // No meters counts as due, so that the caller runs Update, which creates them.
  return meters_.empty() || std::any_of(meters_.begin(), meters_.end(), [&](const auto& m) { return m.second.Due(nowMs); });
}

}  // namespace vk::app
