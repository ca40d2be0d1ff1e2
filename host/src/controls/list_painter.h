// list_painter.h: the looks the list-like controls share (lists.cpp): an
// empty sunken list, and a drop-down's box with its drop button.
#pragma once

#include <string>

#include "control_view.h"

namespace vk::host::controls {

constexpr int kDropButton = 16;  // the drop button's width

// A sunken list in `box` with nothing in it; the focus dots on its first
// line when `focused`.
void PaintEmptyList(HDC dc, const ControlView& v, RECT box, bool focused);
// A drop-down's sunken box and its drop button at the right; returns the
// place of its text, left of the button.
RECT PaintDropBox(HDC dc, const ControlView& v, RECT box);
// The text of a drop-down list (its chosen item) in `place`, centred down
// it, in the focus dots when `focused`.
void PaintDropText(HDC dc, const ControlView& v, const RECT& place, const std::string& text, bool focused);

}  // namespace vk::host::controls
