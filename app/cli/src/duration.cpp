// Duration texts. Numbers are read digit by digit in integer arithmetic, so
// "0.1s" is exactly 100 ms and no rounding can move a script action to a
// neighbouring millisecond.
#include "vantik/cli/duration.h"

#include "vantik/printable.h"
#include <cctype>

namespace vk::app {
namespace {

// This cap also keeps the 64-bit arithmetic below from overflowing: even a number this large times
// the 3600000 ms of an hour is below 2^53.
constexpr uint64_t kMaxMs = 0x7FFFFFFFu;

DurationResult Fail(std::string why) { return {false, 0, std::move(why)}; }

}  // namespace

// Sums number-and-unit parts from left to right, so "1m30s" gives 60000 + 30000 = 90000. Units may
// come in any order and may repeat. Blanks and signs are not accepted; a caller strips them first.
DurationResult ParseDuration(std::string_view text) {
  const std::string shown = Quoted(text);
  if (text.empty()) return Fail("an empty duration; write it like 1.5s or 200ms");
  // The one number that may stand without a unit.
  if (text == "0") return {true, 0, {}};
  uint64_t total = 0;
  size_t i = 0;
  while (i < text.size()) {
    // The number: digits, an optional fraction.
    uint64_t whole = 0;
    uint64_t fraction = 0;
    uint64_t fractionScale = 1;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
      // Tested after each digit, so a long row of digits is refused before it can wrap around.
      if (whole > kMaxMs) return Fail(shown + " is too long (the clock goes up to 24 days)");
      ++i;
      ++digits;
    }
    if (i < text.size() && text[i] == '.') {
      ++i;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Nine decimals are kept; beyond them only zeros pass, since they leave the value
        // unchanged.
        if (fractionScale < 1000000000u) {
          fraction = fraction * 10 + static_cast<uint64_t>(text[i] - '0');
          fractionScale *= 10;
        } else if (text[i] != '0') {
          return Fail(shown + " has more decimals than whole milliseconds allow");
        }
        ++i;
        ++digits;
      }
    }
    // Counts digits on both sides of the point, so ".5s" and "1.s" pass while "." and "s" do not.
    if (digits == 0) return Fail(shown + " is not a duration; write it like 1.5s or 200ms");
    // The unit.
    size_t unitStart = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    std::string_view unit = text.substr(unitStart, i - unitStart);
    uint64_t unitMs = 0;
    if (unit == "ms") {
      unitMs = 1;
    } else if (unit == "s") {
      unitMs = 1000;
    } else if (unit == "m" || unit == "min") {
      unitMs = 60000;
    } else if (unit == "h") {
      unitMs = 3600000;
    } else if (unit.empty()) {
      return Fail(shown + " needs a unit (ms, s, m or h), as in 1.5s or 200ms");
    } else {
      return Fail(shown + " has the unknown unit " + Quoted(unit) + " (use ms, s, m or h)");
    }
    uint64_t partMs = whole * unitMs;
    uint64_t fractionMs = fraction * unitMs;
    // "0.25s" gives 25 * 1000 / 100 = 250, while "0.0005s" gives 5000 / 10000, which leaves a
    // remainder and is refused.
    if (fractionMs % fractionScale != 0) {
      return Fail(shown + " is not a whole number of milliseconds");
    }
    partMs += fractionMs / fractionScale;
    total += partMs;
    if (total > kMaxMs) return Fail(shown + " is too long (the clock goes up to 24 days)");
  }
  return {true, static_cast<uint32_t>(total), {}};
}

std::string FormatDuration(uint32_t ms) {
  if (ms == 0) return "0s";
  if (ms % 1000 != 0) {
    if (ms < 1000) return std::to_string(ms) + "ms";
    std::string frac = std::to_string(ms % 1000);
    // The zeros in front hold the decimal places: 1050 ms leaves "50", padded to "050", trimmed to
    // "05" and shown as "1.05s".
    frac.insert(0, 3 - frac.size(), '0');
    while (frac.back() == '0') frac.pop_back();
    return std::to_string(ms / 1000) + "." + frac + "s";
  }
  return std::to_string(ms / 1000) + "s";
}

}  // namespace vk::app
