// script_fuzz.cpp: the program's script reader, durations and key names
// over arbitrary text, and the loop running a script's actions as events.
//
// A script is either used (no errors) or refused with messages that name
// the file and a line of it; the actions of a used one are in time order,
// and scheduled on the platform's virtual clock each runs once, in that
// order. The smoke run gives every input a time and a memory limit, so work
// that grows faster than the script (an event list scanned once an event)
// shows up as a finding; the corpus holds a long script for it.
// A duration that reads must write back as a text that reads as the same
// number of milliseconds, and a key name that reads must come back from
// KeyName() as a name of the same key.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vantik/cli/duration.h"
#include "vantik/cli/keys.h"
#include "vantik/cli/script.h"
#include "vantik/platform.hpp"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "script_fuzz: %s\n", what.c_str());
  std::abort();
}

void CheckDuration(std::string_view text) {
  vk::app::DurationResult d = vk::app::ParseDuration(text);
  if (!d.ok) {
    if (d.error.empty()) Fail("a refused duration has no message");
    return;
  }
  if (d.ms >= (1u << 31)) Fail("a duration past the clock's range was accepted");
  const std::string shown = vk::app::FormatDuration(d.ms);
  vk::app::DurationResult again = vk::app::ParseDuration(shown);
  if (!again.ok || again.ms != d.ms) Fail("duration " + std::to_string(d.ms) + " written as " + shown + " does not read back");
}

void CheckKey(std::string_view text) {
  std::optional<vk::app::Key> key = vk::app::ParseKeyName(text);
  if (!key) return;
  const std::string name = vk::app::KeyName(*key);
  std::optional<vk::app::Key> again = vk::app::ParseKeyName(name);
  if (!again || !(*again == *key)) Fail("key " + std::string(text) + " named " + name + " does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vk::app::Script script = vk::app::ParseScript(text, "fuzz.vts");
  if (script.ok()) {
    if (!std::is_sorted(script.actions.begin(), script.actions.end(),
                        [](const auto& a, const auto& b) { return a.time < b.time; }))
      Fail("a script's actions are not in time order");
    for (const vk::app::ScriptAction& a : script.actions)
      if (a.time >= (1u << 31)) Fail("an action past the clock's range");
    vk::platform::UseClock(vk::platform::ClockKind::Virtual, 0);
    size_t next = 0;
    for (size_t i = 0; i < script.actions.size(); ++i)
      (void)vk::platform::ScheduleAt(script.actions[i].time, [&next, i] {
        if (next++ != i) Fail("action " + std::to_string(i) + " ran out of its order");
      });
    (void)vk::platform::RunUntil(script.actions.empty() ? 0 : script.actions.back().time);
    if (next != script.actions.size()) Fail("not every action ran");
    vk::platform::Reset();
  } else {
    for (const std::string& e : script.errors)
      if (!e.starts_with("fuzz.vts:")) Fail("a message that does not name the script: " + e);
  }

  // The same bytes as one duration and as one key name; short texts only,
  // since those are what people write.
  if (size <= 64) {
    CheckDuration(text);
    CheckKey(text);
  }
  // Every number of milliseconds the clock holds writes as a duration that
  // reads back.
  if (size >= 4) {
    const uint32_t ms = (data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24)) & 0x7FFFFFFFu;
    vk::app::DurationResult d = vk::app::ParseDuration(vk::app::FormatDuration(ms));
    if (!d.ok || d.ms != ms) Fail("FormatDuration(" + std::to_string(ms) + ") does not read back");
  }
  return 0;
}
