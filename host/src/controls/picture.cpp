// picture.cpp: the PictureBox and the Image. A picture box is a container
// with a scale of its own (ScaleMode), its border a platform frame around
// its client area, where its children lie; its picture lives in the binary
// file beside the form, which is not read, so it shows its background. An
// image shows only its border.
#include "common_properties.h"
#include "control_view.h"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

constexpr PropertyDef kPictureRows[] = {
    VK_CONTROL_ROWS, kTabIndex, kTabStop, kWindowBackColor, kWindowForeColor, VK_FONT_ROWS, kBorderStyleFixed,
    kScaleMode,      kScaleWidth, kScaleHeight, kScaleLeft, kScaleTop,
};

constexpr PropertyDef kImageRows[] = {
    VK_CONTROL_ROWS,
    kBorderStyle,
    {"Stretch", Kind::Boolean, "0"},
};

// The border is the platform's frame (WS_BORDER), outside the client area.
void ApplyBorder(HWND hwnd, bool border) {
  const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  const DWORD want = border ? (style | WS_BORDER) : (style & ~static_cast<DWORD>(WS_BORDER));
  if (want != style) SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(want));
}

LRESULT PictureProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      const ControlView v(hwnd);
      const Paint p(hwnd);
      if (v && p.dc()) st::Fill(p.dc(), p.rect(), v.Colour("BackColor"));
      return 0;
    }
    case VBM_PROPCHANGED:
      if (const ControlView v(hwnd); v) ApplyBorder(hwnd, v.Number("BorderStyle") == 1);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    default:
      return DefaultProc(hwnd, msg, wp, lp);
  }
}

LRESULT ImageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      const ControlView v(hwnd);
      const Paint p(hwnd);
      if (!v || !p.dc()) return 0;
      st::Fill(p.dc(), p.rect(), ContainerBackColor(hwnd));
      if (v.Number("BorderStyle") == 1) st::FrameRect(p.dc(), p.rect(), st::RoleColor(st::Role::DarkShadow));
      return 0;
    }
    default:
      return DefaultProc(hwnd, msg, wp, lp);
  }
}

const ClassDef kPictureBox{"PictureBox", "Picture", kPictureRows, PictureProc, 0, Drawn::Drawn, true, true};
const ClassDef kImage{"Image", "Image", kImageRows, ImageProc};
const ClassRegistrar kPictureRegistrar(kPictureBox);
const ClassRegistrar kImageRegistrar(kImage);

}  // namespace
}  // namespace vk::host::controls
