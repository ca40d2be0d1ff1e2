// The characters the sign shows blank, and how a notice names them.
#include "vantik/cli/sign_font.h"

#include <algorithm>

#include "vantik/cli/text1252.h"
#include "vantik/printable.h"

namespace vk::app {

// Takes Windows-1252 bytes and returns each blank character once, as UTF-8, in order of first
// appearance.
std::vector<std::string> ShownBlank(std::string_view text) {
  std::vector<std::string> blank;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ') continue;
    // Control codes go through Printable, so that the notice holds no raw one.
    const std::string shown = c < 0x20 || c == 0x7F ? Printable(std::string_view(&ch, 1)) : Cp1252ToUtf8(std::string_view(&ch, 1));
    if (std::find(blank.begin(), blank.end(), shown) == blank.end()) blank.push_back(shown);
  }
  return blank;
}

std::string BlankNotice(const std::vector<std::string>& characters) {
  if (characters.empty()) return {};
  std::string list;
  for (size_t i = 0; i < characters.size(); ++i) {
    // Two entries give "'!' and '?' show blank"; three give "'!', '?' and '-' show blank".
    list += i == 0 ? "" : i + 1 == characters.size() ? " and " : ", ";
    list += "'" + characters[i] + "'";
  }
  return list + (characters.size() == 1 ? " shows blank" : " show blank");
}

}  // namespace vk::app
