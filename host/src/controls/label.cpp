// label.cpp: the Label: a caption in the container's face, word-wrapped to
// its width, or sized to its text (AutoSize); transparent (BackStyle 0) it
// shows its container's colour behind the text.
#include "common_properties.h"
#include "control_view.h"
#include "vantik/platform.hpp"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

constexpr PropertyDef kRows[] = {
    VK_CONTROL_ROWS,
    kCaption,
    kTabIndex,
    kBackColor,
    kForeColor,
    VK_FONT_ROWS,
    kAlignment,
    kBorderStyle,
    {"AutoSize", Kind::Boolean, "0"},
    {"BackStyle", Kind::Enum, "1", kBackStyleTexts},
    {"WordWrap", Kind::Boolean, "0"},
};

// AutoSize: the label takes the size of its text, on one line unless
// WordWrap keeps its width and lets it grow down.
void FitToText(HWND hwnd, const ControlView& v) {
  if (!v.Bool("AutoSize")) return;
  const st::Font* font = v.Font();
  RECT r;
  GetClientRect(hwnd, &r);
  const int border = v.Number("BorderStyle") == 1 ? 1 : 0;
  int w = 0, lines = 1;
  if (v.Bool("WordWrap")) {
    w = r.right;
    lines = static_cast<int>(st::WrapText(font, v.Caption(), w - 2 * border, true).size());
  } else {
    w = st::TextWidth(font, v.Caption(), true) + 2 * border;
  }
  const int h = lines * st::MetricsOf(font).height + 2 * border;
  Resize(hwnd, w, h);
}

void PaintLabel(HWND hwnd) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  RECT box = p.rect();
  if (v.Number("BackStyle") == 0)
    st::ClearTransparent(p.dc(), box);
  else
    st::Fill(p.dc(), box, v.Colour("BackColor"));
  if (v.Number("BorderStyle") == 1) {
    st::FrameRect(p.dc(), box, st::RoleColor(st::Role::DarkShadow));
    box = RECT{1, 1, static_cast<int16_t>(box.right - 1), static_cast<int16_t>(box.bottom - 1)};
  }
  DrawLabelText(p.dc(), box, v.Font(), v.Caption(), v.Colour("ForeColor"), static_cast<HAlign>(v.Number("Alignment")),
                true, false, v.Enabled());
}

LRESULT LabelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      PaintLabel(hwnd);
      return 0;
    case VBM_PROPCHANGED:
    case WM_SETTEXT:
      if (const ControlView v(hwnd); v) {
        FitToText(hwnd, v);
        platform::SetWindowTransparent(hwnd, v.Number("BackStyle") == 0);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    default:
      return DefaultProc(hwnd, msg, wp, lp);
  }
}

const ClassDef kLabel{"Label", "Label", kRows, LabelProc};
const ClassRegistrar kRegistrar(kLabel);

}  // namespace
}  // namespace vk::host::controls
