// event_store.cpp: the loop's program events in the order they run (see
// event_store.h).
#include "event_store.h"

#include <algorithm>

namespace vk::platform::internal {

Event EventStore::TakeFront() {
  if (LineFirst()) {
    Event e = std::move(line_[head_]);
    line_[head_].fn = nullptr;
    ++head_;
    Tidy();
    return e;
  }
  auto first = late_.begin();
  Event e = std::move(first->second);
  late_.erase(first);
  lateKeys_.erase(static_cast<EventId>(e.ordinal));
  return e;
}

void EventStore::Add(Event&& e) {
  if (head_ == tail_ || e.due >= line_[tail_ - 1].due) {
    if (tail_ == line_.size()) {
      // A line that never runs dry (events that keep scheduling more) is
      // closed up rather than grown once what was taken from its front is
      // half of it, so it stays within twice what waits, at O(1) an event.
      if (line_.size() == line_.capacity() && head_ > 0 && head_ >= tail_ / 2) {
        std::move(line_.begin() + static_cast<std::ptrdiff_t>(head_), line_.end(), line_.begin());
        tail_ -= head_;
        head_ = 0;
      } else {
        line_.emplace_back();
      }
    }
    line_[tail_++] = std::move(e);
    return;
  }
  const std::pair<uint64_t, uint64_t> key(e.due, e.seq);
  lateKeys_.emplace(static_cast<EventId>(e.ordinal), key);
  late_.emplace(key, std::move(e));
}

void EventStore::Cancel(EventId id) {
  // The function goes once the store is in order again: what it holds may
  // cancel or schedule events as it goes.
  std::function<void()> dropped;
  if (head_ < tail_) {
    // The only ordinal waiting in the line that has this id: fewer than
    // 2^32 events ever wait at once.
    const uint64_t first = line_[head_].ordinal;
    const uint64_t ordinal = first + static_cast<EventId>(id - static_cast<EventId>(first));
    if (ordinal <= line_[tail_ - 1].ordinal) {
      const auto end = line_.begin() + static_cast<std::ptrdiff_t>(tail_);
      auto it = std::lower_bound(line_.begin() + static_cast<std::ptrdiff_t>(head_), end, ordinal,
                                 [](const Event& e, uint64_t o) { return e.ordinal < o; });
      if (it != end && it->ordinal == ordinal) {
        if (it->cancelled) return;
        it->cancelled = true;
        dropped = std::move(it->fn);
        it->fn = nullptr;
        while (tail_ > head_ && line_[tail_ - 1].cancelled) --tail_;
        Tidy();
        return;
      }
    }
  }
  auto key = lateKeys_.find(id);
  if (key == lateKeys_.end()) return;
  auto e = late_.find(key->second);
  lateKeys_.erase(key);
  if (e == late_.end()) return;
  dropped = std::move(e->second.fn);
  late_.erase(e);
}

void EventStore::Clear() {
  // Emptied before the functions go (see Cancel). Only those waiting are
  // let go: the places of the line stay, for the next script.
  std::vector<std::function<void()>> dropped;
  dropped.reserve(tail_ - head_);
  for (size_t i = head_; i < tail_; ++i) {
    dropped.push_back(std::move(line_[i].fn));
    line_[i].fn = nullptr;
  }
  head_ = tail_ = 0;
  std::map<std::pair<uint64_t, uint64_t>, Event> late;
  late.swap(late_);
  lateKeys_.clear();
}

void EventStore::Tidy() {
  while (head_ < tail_ && line_[head_].cancelled) ++head_;
  if (head_ == tail_) head_ = tail_ = 0;
}

}  // namespace vk::platform::internal
