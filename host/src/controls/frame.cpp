// frame.cpp: the Frame: a container whose caption stands in its etched
// border at the top left. Its children lie in its own twips, from its
// outer corner.
#include <algorithm>

#include "common_properties.h"
#include "control_view.h"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

constexpr PropertyDef kRows[] = {
    VK_CONTROL_ROWS, kCaption, kTabIndex, kBackColor, kForeColor, VK_FONT_ROWS,
};

void PaintFrame(HWND hwnd) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  st::Fill(p.dc(), p.rect(), v.Colour("BackColor"));
  const st::Font* font = v.Font();
  const std::string caption = v.Caption();
  const int th = st::MetricsOf(font).height;
  // The border runs through the middle of the caption's line.
  const int top = caption.empty() ? 0 : th / 2;
  st::DrawEdge(p.dc(), RECT{0, static_cast<int16_t>(top), static_cast<int16_t>(p.width()), static_cast<int16_t>(p.height())},
               st::Edge::Etched);
  if (caption.empty()) return;
  const int tw = st::TextWidth(font, caption, true);
  const RECT gap{6, 0, static_cast<int16_t>(std::min(p.width() - 2, 6 + tw + 4)), static_cast<int16_t>(th)};
  st::Fill(p.dc(), gap, v.Colour("BackColor"));
  DrawLabelText(p.dc(), RECT{8, 0, static_cast<int16_t>(p.width() - 2), static_cast<int16_t>(th)}, font, caption,
                v.Colour("ForeColor"), HAlign::Left, false, false, v.Enabled());
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PaintFrame(hwnd);
    return 0;
  }
  return DefaultProc(hwnd, msg, wp, lp);
}

const ClassDef kFrame{"Frame", "Frame", kRows, FrameProc, 0, Drawn::Drawn, true, false};
const ClassRegistrar kRegistrar(kFrame);

}  // namespace
}  // namespace vk::host::controls
