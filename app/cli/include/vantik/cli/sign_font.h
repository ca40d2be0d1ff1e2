// sign_font.h: what the sign's font can show. It has the letters A-Z (a
// caption's a-z are shown upper case), the digits 0-9 and the blank; every
// other character takes the room of one but shows as a blank block, which a
// person should be told about.
//
// Errors: none; any text may be asked about.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vk::app {

// What --help and the notices say the font has.
inline constexpr const char* kSignCharacters = "A-Z, 0-9 and the blank";

// The characters of a Windows-1252 text that the sign shows blank, each once
// in the order they first appear, as UTF-8; a control code as Printable
// writes it ("\t", "\x01"), so none reaches a terminal raw.
[[nodiscard]] std::vector<std::string> ShownBlank(std::string_view text);

// "':' shows blank", "':' and '!' show blank", "':', '!' and '?' show
// blank"; empty for no characters.
[[nodiscard]] std::string BlankNotice(const std::vector<std::string>& characters);

}  // namespace vk::app
