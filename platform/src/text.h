// text.h: fonts for the platform's own drawing (dialogs, message boxes,
// caption bars) and for TextOut.
//
// A font is asked for by face and point size; fontconfig picks the installed
// font that stands in for the face (a sans font for "MS Sans Serif"), and
// FreeType renders it, without anti-aliasing, so text pixels are exactly the
// text colour. When no font at all can be loaded, a font with the usual
// metrics is still returned: it measures text as a font of that size would
// and draws nothing, so layouts stay sane.
//
// Fonts live for the whole run (a DC's font slot and the dialogs keep plain
// pointers to them); nothing here is freed by Reset().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal.h"

namespace vk::platform::internal {

struct Font;

struct FontMetrics {
  int ascent = 0;        // pixels from the top of a line to the baseline
  int height = 0;        // pixels of one line (ascent + descent)
  int averageWidth = 0;  // average width of the letters, as dialog units use it
};

// The font for `face` at `points` (at 96 dots per inch). Never null; the
// caller does not own it.
[[nodiscard]] const Font* GetFont(const std::string& face, int points);
// The same in a bold or italic cut (the nearest installed one).
[[nodiscard]] const Font* GetStyledFont(const std::string& face, int points, bool bold, bool italic);
// The font of caption bars and of DCs that have no font selected.
[[nodiscard]] const Font* SystemFont();
// The font of dialogs that name none, and of message boxes.
[[nodiscard]] const Font* DialogFont();

[[nodiscard]] FontMetrics MetricsOf(const Font* font);
// True when the font was really loaded (false for the stand-in that draws
// nothing).
[[nodiscard]] bool IsRealFont(const Font* font);
// Width in pixels of `text` on one line.
[[nodiscard]] int TextWidth(const Font* font, std::string_view text);

// Draws `text` with the top of its line at (x, y) in pixel colour `rgb`,
// clipped to `clip` and to the target's clip. No background. An '&' is
// drawn as it is; see DrawMnemonicText for mnemonic texts.
void DrawTextLine(const PixelTarget& target, const RECT& clip, const Font* font, int x, int y,
                  std::string_view text, uint32_t rgb);

// Mnemonic texts: "&OK" shows "OK" with the O underlined, "&&" shows '&'.
[[nodiscard]] std::string StripMnemonic(std::string_view text);
// The mnemonic letter (upper case), or 0 if the text has none.
[[nodiscard]] char MnemonicOf(std::string_view text);
// Draws a mnemonic text like DrawTextLine, underlining the mnemonic letter.
void DrawMnemonicText(const PixelTarget& target, const RECT& clip, const Font* font, int x, int y,
                      std::string_view text, uint32_t rgb);

}  // namespace vk::platform::internal
