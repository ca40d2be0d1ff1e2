// duration.h: lengths of time as people write them on the command line and in
// scripts ("1.5s", "200ms", "2m", "1m30s"), turned into whole milliseconds of
// the platform's clock.
//
// Errors: a malformed text is a result with a message saying what is wrong;
// the caller adds the name of the option or the file and line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vk::app {

struct [[nodiscard]] DurationResult {
  bool ok = false;
  uint32_t ms = 0;
  std::string error;  // empty when ok
};

// One or more <number><unit> parts, added up: units h, m, s, ms; the number
// may have a fraction ("1.5s"), which must come out as whole milliseconds.
// A bare 0 is allowed; any other number needs its unit. The total must fit
// the clock's range (under 2^31 ms, about 24 days).
DurationResult ParseDuration(std::string_view text);

// The shortest of these texts that reads back as `ms` ("1.5s", "200ms").
std::string FormatDuration(uint32_t ms);

}  // namespace vk::app
