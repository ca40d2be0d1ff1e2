// style.h: the style painter on a pixel surface, for the platform's own
// drawing (the screen's frames, the dialog manager's controls). The calls
// on a DC in vantik/style.hpp draw through these, so there is one painter.
#pragma once

#include "internal.h"
#include "text.h"
#include "vantik/style.hpp"

namespace vk::platform::internal {

using style::Edge;
using style::Role;
using style::RolePixel;

// As style::DrawEdge, on a surface.
RECT PaintEdge(const PixelTarget& t, const RECT& r, Edge edge);
// As style::DrawPushButton, on a surface.
RECT PaintPushButton(const PixelTarget& t, const RECT& r, bool pressed, bool heavy, Role background);
// As style::DrawFocusDots, on a surface.
void PaintFocusDots(const PixelTarget& t, const RECT& r, uint32_t rgb);
// A frame `width` pixels wide along the inside of the box.
void PaintFrame(const PixelTarget& t, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t rgb, int width = 1);

// Splits a text into lines that fit `width` pixels (see style::WrapText).
[[nodiscard]] std::vector<std::string> WrapLines(const Font* font, std::string_view text, int width, bool mnemonic);

}  // namespace vk::platform::internal
