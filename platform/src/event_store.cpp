// event_store.cpp: the loop's program events in the order they run (see
// event_store.h).
#include "event_store.h"

#include <algorithm>

namespace vk::platform::internal {

Event EventStore::TakeFront() {
  if (LineFirst()) {
    Event e = std::move(line_[head_]);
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
  if (head_ == line_.size() || e.due >= line_.back().due) {
    // A line that never runs dry (events that keep scheduling more) is
    // closed up rather than grown once what was taken from its front is
    // half of it, so it stays within twice what waits, at O(1) an event.
    if (line_.size() == line_.capacity() && head_ >= line_.size() / 2 && head_ > 0) {
      line_.erase(line_.begin(), line_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    line_.push_back(std::move(e));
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
  if (head_ < line_.size()) {
    // The only ordinal waiting in the line that has this id: fewer than
    // 2^32 events ever wait at once.
    const uint64_t first = line_[head_].ordinal;
    const uint64_t ordinal = first + static_cast<EventId>(id - static_cast<EventId>(first));
    if (ordinal <= line_.back().ordinal) {
      auto it = std::lower_bound(line_.begin() + static_cast<std::ptrdiff_t>(head_), line_.end(), ordinal,
                                 [](const Event& e, uint64_t o) { return e.ordinal < o; });
      if (it != line_.end() && it->ordinal == ordinal) {
        if (it->cancelled) return;
        it->cancelled = true;
        dropped = std::move(it->fn);
        while (line_.size() > head_ && line_.back().cancelled) line_.pop_back();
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
  // Emptied before the functions go (see Cancel); the line keeps its room
  // for the next script.
  std::vector<Event> line;
  line.swap(line_);
  std::map<std::pair<uint64_t, uint64_t>, Event> late;
  late.swap(late_);
  lateKeys_.clear();
  head_ = 0;
  line.clear();
  late.clear();
  if (line_.empty()) line_.swap(line);
}

void EventStore::Tidy() {
  while (head_ < line_.size() && line_[head_].cancelled) ++head_;
  if (head_ == line_.size()) {
    line_.clear();
    head_ = 0;
  }
}

}  // namespace vk::platform::internal
