// property_value.cpp: parsing and formatting property values as text.
#include "property_value.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace vk::host::value {

// Reads typed text into range-checked integers, booleans and enum indexes, and writes values back
// as form file text. ParseBool and ParseEnum both lean on ParseInteger, which picks the
// hexadecimal or decimal reader by a leading '&'. Both readers return 64 bits, so the range is
// checked before the result is narrowed. Trim returns a view into the caller's characters, which
// must outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, which a plain char above 127 can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

namespace {

// &H digits [&]: an Integer's 16 bits or a Long's 32, as two's complement.
std::optional<int64_t> ParseHex(std::string_view text) {
  if (text.size() < 3 || text[0] != '&' || (text[1] != 'H' && text[1] != 'h')) return std::nullopt;
  std::string_view digits = text.substr(2);
  const bool isLong = digits.back() == '&';
  if (isLong) digits.remove_suffix(1);
  // "&H&" has no digits left here. The length limit also keeps the value within 16 or 32 bits, so
  // the casts below drop nothing.
  if (digits.empty() || digits.size() > (isLong ? 8u : 4u)) return std::nullopt;
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (isLong) return static_cast<int64_t>(static_cast<int32_t>(v));
  // The sign comes from bit 15: &H8000 gives -32768, while &H8000& gives 32768.
  return static_cast<int64_t>(static_cast<int16_t>(static_cast<uint16_t>(v)));
}

std::optional<int64_t> ParseDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this, "+-5" would be read as -5.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int64_t v = 0;
  // from_chars accepts a leading '-' only, and stops at the first non-digit.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Overflow sets ec; leftover characters, as in "12x", leave end short of the text's end.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<int32_t> ParseInteger(std::string_view text, int32_t lo, int32_t hi) {
  text = Trim(text);
  std::optional<int64_t> v = text.starts_with('&') ? ParseHex(text) : ParseDecimal(text);
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return static_cast<int32_t>(*v);
}

std::optional<bool> ParseBool(std::string_view text) {
  text = Trim(text);
  if (EqualsNoCase(text, "True")) return true;
  if (EqualsNoCase(text, "False")) return false;
  if (std::optional<int32_t> n = ParseInteger(text, INT32_MIN, INT32_MAX)) return *n != 0;
  return std::nullopt;
}

std::optional<int> ParseEnum(std::string_view text, const std::vector<std::string>& valueTexts, int enumMax) {
  text = Trim(text);
  // Numbers win over texts; one outside 0..enumMax can still match a value text below.
  if (std::optional<int32_t> n = ParseInteger(text, 0, enumMax)) return *n;
  for (int i = 0; i <= enumMax && i < static_cast<int>(valueTexts.size()); ++i) {
    // Compares the whole entry, so "3 - Normal" matches but "Normal" alone does not. Empty input
    // never matches a blank entry.
    if (!text.empty() && EqualsNoCase(text, Trim(valueTexts[static_cast<size_t>(i)]))) return i;
  }
  return std::nullopt;
}

std::string FileBool(bool value) { return value ? "-1  'True" : "0   'False"; }

std::string FileEnum(int value, const std::vector<std::string>& valueTexts) {
  std::string out = std::to_string(value);
  if (value < 0 || static_cast<size_t>(value) >= valueTexts.size()) return out;
  std::string_view text = Trim(valueTexts[static_cast<size_t>(value)]);
  // " 3 - Normal" is written "3  'Normal".
  const std::string number = std::to_string(value) + " - ";
  // An entry whose number differs from value keeps its prefix.
  if (text.starts_with(number)) text.remove_prefix(number.size());
  return out + "  '" + std::string(text);
}

}  // namespace vk::host::value
