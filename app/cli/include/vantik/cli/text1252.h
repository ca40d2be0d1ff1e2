// text1252.h: the host's 8-bit character set (Windows-1252) and the UTF-8 that
// people type. Options, scripts and keys arrive as UTF-8 and reach the host in
// Windows-1252; texts the platform shows (dialog texts, captions) go back to a
// terminal as UTF-8.
//
// Errors: none. What one side cannot hold becomes '?' (or U+FFFD) and is
// counted where a caller needs to say so; no character is dropped.
#pragma once

#include <string>
#include <string_view>

namespace vk::app {

// Converts UTF-8 to Windows-1252. A character that Windows-1252 cannot hold,
// and every malformed byte sequence, becomes '?'; `replaced` (if given) is
// set to the number of such characters.
std::string Utf8To1252(std::string_view utf8, int* replaced = nullptr);

// Converts Windows-1252 to UTF-8. The five codes Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD.
std::string Cp1252ToUtf8(std::string_view text);

// The Windows-1252 code of one Unicode code point, or 0 if it has none.
unsigned char CodePointTo1252(char32_t cp);

// Decodes one UTF-8 character at the start of `s`: returns the number of
// bytes it takes (0 if `s` is empty or starts an incomplete sequence that may
// still be completed, as in a terminal's input), and the code point in `cp`
// (U+FFFD for a malformed sequence, which takes 1 byte).
size_t DecodeUtf8(std::string_view s, char32_t* cp);

// Appends the UTF-8 form of `cp`.
void AppendUtf8(std::string& out, char32_t cp);

// Whether two names are the same in any case, or `s` starts or ends with
// the other in any case (ASCII letters only: property names, key names,
// file extensions).
[[nodiscard]] bool EqualsNoCase(std::string_view a, std::string_view b);
[[nodiscard]] bool StartsWithNoCase(std::string_view s, std::string_view prefix);
[[nodiscard]] bool EndsWithNoCase(std::string_view s, std::string_view suffix);

}  // namespace vk::app
