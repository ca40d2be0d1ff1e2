// event_store.h: the loop's program events (ScheduleAt), kept in the order
// they run: by due time, then by the order of the ScheduleAt calls.
//
// A script schedules its actions in time order, up to a million of them up
// front. An event due no earlier than the last one waiting in line joins
// the end of the line, one vector, and the next is taken from its front:
// O(1) each, with no allocation of its own, and the line is written and
// read in order however long it is. An event due before the end of the
// line (a timeout shorter than what already waits) is kept in an ordered
// map instead, O(log n) in those; the next to run is the earlier of the
// two fronts. A cancelled event in the line is marked, its function let
// go, and passed over when it comes to the front; it is found by a binary
// search, the line being in the order of the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantik/platform.hpp"

namespace vk::platform::internal {

struct Event {
  // Which ScheduleAt call made it, counted from 1 and never wrapping; its
  // EventId is the low 32 bits.
  uint64_t ordinal = 0;
  uint64_t due = 0;
  uint64_t seq = 0;  // its place among ties, in one count with the timers'
  std::function<void()> fn;
  bool cancelled = false;
};

class EventStore {
 public:
  bool Empty() const { return head_ == tail_ && late_.empty(); }
  // The next to run; the store must not be empty.
  const Event& Front() const { return LineFirst() ? line_[head_] : late_.begin()->second; }
  // Takes the next to run out of the store; the store must not be empty.
  Event TakeFront();
  // e's ordinal and seq are greater than those of every event added before.
  void Add(Event&& e);
  // Nothing happens for an event that has run, was cancelled, or never was.
  void Cancel(EventId id);
  void Clear();
  // Gives every event the due time rebase(due); rebase must never put two
  // times in the other order (it may make them equal).
  template <typename Rebase>
  void RebaseAll(Rebase rebase);

 private:
  bool LineFirst() const {
    if (head_ == tail_) return false;
    if (late_.empty()) return true;
    const Event& a = line_[head_];
    const auto& b = late_.begin()->first;
    return a.due < b.first || (a.due == b.first && a.seq < b.second);
  }
  // Passes over the cancelled events at the front of the line, and empties
  // the line once all of it has been taken.
  void Tidy();

  // line_[head_, tail_) wait, in the order of their due times and of the
  // calls; the first of them is never a cancelled one, nor is the last.
  // The places outside hold no function, kept for the next events so that
  // a line run dry is emptied at once and fills again without allocating.
  std::vector<Event> line_;
  size_t head_ = 0;
  size_t tail_ = 0;
  // Those due before the end of the line when they were scheduled, by due
  // time and seq, and each one's key by its id.
  std::map<std::pair<uint64_t, uint64_t>, Event> late_;
  std::unordered_map<EventId, std::pair<uint64_t, uint64_t>> lateKeys_;
};

template <typename Rebase>
void EventStore::RebaseAll(Rebase rebase) {
  for (size_t i = head_; i < tail_; ++i) line_[i].due = rebase(line_[i].due);
  std::map<std::pair<uint64_t, uint64_t>, Event> late;
  for (auto& [key, e] : late_) {
    e.due = rebase(e.due);
    lateKeys_[static_cast<EventId>(e.ordinal)] = {e.due, e.seq};
    late.emplace(std::pair(e.due, e.seq), std::move(e));
  }
  late_ = std::move(late);
}

}  // namespace vk::platform::internal
