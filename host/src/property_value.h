// property_value.h: property values as text, the way a person types them
// and the way the form file writes them. Pure functions, no host state.
//
// Errors: a text that is no value of the type gives std::nullopt; the caller
// names the property and the text in its message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk::host::value {

// Blanks and tabs removed from both ends.
[[nodiscard]] std::string_view Trim(std::string_view text);
[[nodiscard]] bool EqualsNoCase(std::string_view a, std::string_view b);

// An integer within [lo, hi], written as the host reads numbers: decimal
// with an optional sign, or hexadecimal &H1F (an Integer: up to 4 digits,
// &HFFFF is -1) or &H1F& (a Long: up to 8 digits, &HFFFF& is 65535).
[[nodiscard]] std::optional<int32_t> ParseInteger(std::string_view text, int32_t lo, int32_t hi);
// True or False (any case), or any number ParseInteger reads: 0 is False,
// every other one True.
[[nodiscard]] std::optional<bool> ParseBool(std::string_view text);
// A number 0..enumMax, or one of the value texts 0..enumMax (any case, with
// or without its leading blank).
[[nodiscard]] std::optional<int> ParseEnum(std::string_view text, const std::vector<std::string>& valueTexts,
                                           int enumMax);

// Values as the form file writes them.
[[nodiscard]] std::string FileBool(bool value);  // "-1  'True", "0   'False"
// The number and its value text without the leading "N - ": "1  'Mono".
[[nodiscard]] std::string FileEnum(int value, const std::vector<std::string>& valueTexts);

}  // namespace vk::host::value
