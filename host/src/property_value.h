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

// A decimal integer (optional sign) within [lo, hi].
[[nodiscard]] std::optional<int32_t> ParseInteger(std::string_view text, int32_t lo, int32_t hi);
// True, False (any case), -1 or 0.
[[nodiscard]] std::optional<bool> ParseBool(std::string_view text);
// A number 0..enumMax, or one of the value texts 0..enumMax (any case, with
// or without its leading blank).
[[nodiscard]] std::optional<int> ParseEnum(std::string_view text, const std::vector<std::string>& valueTexts,
                                           int enumMax);

// Values as the form file writes them.
[[nodiscard]] std::string FileBool(bool value);  // "-1  'True", "0  'False"
[[nodiscard]] std::string FileEnum(int value, const std::vector<std::string>& valueTexts);  // "1  ' 1 - Mono"

}  // namespace vk::host::value
