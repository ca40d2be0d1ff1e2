// text1252_fuzz.cpp: the program's UTF-8 and Windows-1252 conversions over
// arbitrary bytes.
//
// Utf8To1252 gives one byte per character it reads, so never more bytes
// than it was given, and counts exactly the '?' it put in place of
// characters; what it gives, turned back into UTF-8, converts to the same
// bytes again. DecodeUtf8 always moves forward and stays inside the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vantik/cli/text1252.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "text1252_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  int replaced = -1;
  const std::string cp1252 = vk::app::Utf8To1252(bytes, &replaced);
  if (cp1252.size() > size) Fail("more Windows-1252 bytes than UTF-8 bytes");
  if (replaced < 0 || static_cast<size_t>(replaced) > cp1252.size()) Fail("a replacement count out of range");
  size_t questionMarks = 0, givenQuestionMarks = 0;
  for (char c : cp1252) questionMarks += c == '?';
  for (char c : bytes) givenQuestionMarks += c == '?';
  if (questionMarks != givenQuestionMarks + static_cast<size_t>(replaced)) Fail("replacements miscounted");

  // Back to UTF-8 and again: the five codes Windows-1252 leaves undefined
  // become U+FFFD and then '?', every other byte survives.
  const std::string utf8 = vk::app::Cp1252ToUtf8(cp1252);
  int replacedAgain = -1;
  const std::string again = vk::app::Utf8To1252(utf8, &replacedAgain);
  if (again.size() != cp1252.size()) Fail("a round trip changed the number of characters");
  for (size_t i = 0; i < again.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(cp1252[i]);
    const bool undefined = c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
    if (again[i] != (undefined ? '?' : cp1252[i])) Fail("a round trip changed a character");
  }

  // Character by character, as a terminal's input is read.
  std::string_view rest = bytes;
  while (!rest.empty()) {
    char32_t cp = 0;
    const size_t n = vk::app::DecodeUtf8(rest, &cp);
    if (n > rest.size()) Fail("DecodeUtf8 read past the end");
    if (n == 0) break;  // an incomplete sequence at the end
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) Fail("DecodeUtf8 gave no code point");
    std::string encoded;
    vk::app::AppendUtf8(encoded, cp);
    char32_t back = 0;
    if (vk::app::DecodeUtf8(encoded, &back) != encoded.size() || back != cp) Fail("AppendUtf8 does not decode back");
    rest.remove_prefix(n);
  }
  return 0;
}
