// Windows-1252 is ISO 8859-1 except for 0x80-0x9F, where it places 27
// typographic characters; the table below is that range.
#include "vantik/cli/text1252.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vk::app {
namespace {

// Code points of 0x80..0x9F; 0 marks the five undefined codes.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

}  // namespace

// Returns 0 when there is no such character. Since U+0000 gives 0 as well, a caller has to check
// cp to tell them apart. The euro sign U+20AC is entry 0 of kHigh and so gives 0x80.
unsigned char CodePointTo1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] != 0 && kHigh[i] == cp) return static_cast<unsigned char>(0x80 + i);
  }
  return 0;
}

// Returns the number of bytes used. 0 means empty or cut-off input and leaves *cp unset. A
// malformed sequence gives U+FFFD and uses one byte, so decoding resumes at the very next byte.
size_t DecodeUtf8(std::string_view s, char32_t* cp) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  size_t need = 0;
  char32_t value = 0;
  char32_t least = 0;
  // The lead bytes left out can start no valid sequence: 0x80-0xBF are continuation bytes, 0xC0
  // and 0xC1 could only give overlong forms, and 0xF5 upwards would pass U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, value = b0 & 0x1F, least = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, value = b0 & 0x0F, least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, value = b0 & 0x07, least = 0x10000;
  } else {
    *cp = 0xFFFD;
    return 1;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (k >= s.size()) return 0;  // may still be completed
    const auto b = static_cast<unsigned char>(s[k]);
    if ((b & 0xC0) != 0x80) {
      *cp = 0xFFFD;
      return 1;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (b & 0x3F);
  }
  // least refuses a character written in more bytes than it needs, such as E0 80 80 for zero.
  // Surrogates are not characters in UTF-8.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    *cp = 0xFFFD;
    return 1;
  }
  *cp = value;
  return need + 1;
}

// Does not check cp; the caller passes a valid code point, at most U+10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf8To1252(std::string_view utf8, int* replaced) {
  std::string out;
  out.reserve(utf8.size());
  int lost = 0;
  while (!utf8.empty()) {
    char32_t cp = 0;
    size_t n = DecodeUtf8(utf8, &cp);
    if (n == 0) {  // a sequence cut off at the end of the text
      cp = 0xFFFD;
      n = utf8.size();
    }
    utf8.remove_prefix(n);
    // U+FFFD counts as lost whether it came from a decoding error or stood in the text itself.
    unsigned char c = cp == 0xFFFD ? 0 : CodePointTo1252(cp);
    // The test of cp lets a real NUL through instead of counting it as lost.
    if (c == 0 && cp != 0) {
      out += '?';
      ++lost;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (replaced) *replaced = lost;
  return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    char32_t cp = c;
    // The five undefined codes become U+FFFD, which Utf8To1252 turns into '?', so those bytes do
    // not survive a round trip.
    if (c >= 0x80 && c < 0xA0) cp = kHigh[c - 0x80] ? kHigh[c - 0x80] : 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The size test comes first, so a text shorter than the prefix is simply no match.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace vk::app
