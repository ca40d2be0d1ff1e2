// threed.cpp: the common 3-D controls, whose class names begin with SS:
// the panel (SSPanel), the frame (SSFrame), the 3-D push button
// (SSCommand), the ribbon button (SSRibbon), the check box (SSCheck) and
// the option button (SSOption). They are not modules of their own: the
// host draws them from their rows, in the platform's look.
//
// What they share: bevels of a chosen width, raised or inset, in a dark
// grey or a black shadow; an outline with or without rounded corners; and
// caption text that is raised or inset by a light (one pixel) or heavy
// (two pixels) shading (Font3D).
//
// Their run-time state (pressed, checked, a ribbon button down) lives in
// their window's extra bytes and starts from the Value row; a click changes
// only the window, never the row, so a form saved after a click is the file
// it was.
#include <algorithm>
#include <cstdio>
#include <string>

#include "common_properties.h"
#include "control_view.h"
#include "vantik/push_input.hpp"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

// ---- Rows ------------------------------------------------------------------

constexpr const char* kBevelTexts[] = {"0 - None", "1 - Inset", "2 - Raised"};
constexpr const char* kFont3DTexts[] = {"0 - None", "1 - Raised w/light shading", "2 - Raised w/heavy shading",
                                        "3 - Inset w/light shading", "4 - Inset w/heavy shading"};
constexpr const char* kPanelAlignTexts[] = {
    "0 - Left Justify - TOP",   "1 - Left Justify - MIDDLE",  "2 - Left Justify - BOTTOM",
    "3 - Right Justify - TOP",  "4 - Right Justify - MIDDLE", "5 - Right Justify - BOTTOM",
    "6 - Center - TOP",         "7 - Center - MIDDLE",        "8 - Center - BOTTOM"};
constexpr const char* kFloodTexts[] = {"0 - None",        "1 - Left To Right", "2 - Right To Left",
                                       "3 - Top To Bottom", "4 - Bottom To Top", "5 - Widening Circle"};
constexpr const char* kShadowColorTexts[] = {"0 - Dark Grey", "1 - Black"};
constexpr const char* kShadowStyleTexts[] = {"0 - Inset", "1 - Raised"};
constexpr const char* kBoxAlignTexts[] = {"0 - Left Justify", "1 - Right Justify"};
constexpr const char* kAutoSizeTexts[] = {"0 - None", "1 - Adjust Picture Size To Button",
                                          "2 - Adjust Button Size To Picture"};

constexpr PropertyDef kFont3D{"Font3D", Kind::Enum, "0", kFont3DTexts};
constexpr PropertyDef kBevelWidth{"BevelWidth", Kind::Integer, "1"};
constexpr PropertyDef kOutline{"Outline", Kind::Boolean, "0"};
constexpr PropertyDef kRoundedCorners{"RoundedCorners", Kind::Boolean, "-1"};
constexpr PropertyDef kBoolValue{"Value", Kind::Boolean, "0"};

constexpr PropertyDef kPanelRows[] = {
    VK_CONTROL_ROWS,
    kCaption,
    kBackColor,
    kForeColor,
    VK_FONT_ROWS,
    kFont3D,
    {"Alignment", Kind::Enum, "7", kPanelAlignTexts},
    {"AutoSize", Kind::Enum, "0"},
    {"BevelInner", Kind::Enum, "0", kBevelTexts},
    {"BevelOuter", Kind::Enum, "2", kBevelTexts},
    kBevelWidth,
    {"BorderWidth", Kind::Integer, "3"},
    {"FloodColor", Kind::Colour, "&H00FF0000&"},
    {"FloodPercent", Kind::Integer, "0"},
    {"FloodShowPct", Kind::Boolean, "-1"},
    {"FloodType", Kind::Enum, "0", kFloodTexts},
    kOutline,
    kRoundedCorners,
    {"ShadowColor", Kind::Enum, "0", kShadowColorTexts},
};

constexpr PropertyDef kFrameRows[] = {
    VK_CONTROL_ROWS, kCaption, kBackColor, kForeColor, VK_FONT_ROWS, kFont3D,
    {"Alignment", Kind::Enum, "0", kAlignmentTexts},
    {"ShadowColor", Kind::Enum, "0", kShadowColorTexts},
    {"ShadowStyle", Kind::Enum, "0", kShadowStyleTexts},
};

constexpr PropertyDef kCommandRows[] = {
    VK_CONTROL_ROWS, kCaption, kTabIndex, kTabStop, kBackColor, kForeColor, VK_FONT_ROWS, kFont3D,
    {"AutoSize", Kind::Enum, "0", kAutoSizeTexts},
    WithDefault(kBevelWidth, "2"),
    WithDefault(kOutline, "-1"),
    kRoundedCorners,
    kBoolValue,
};

constexpr PropertyDef kRibbonRows[] = {
    VK_CONTROL_ROWS, kTabIndex, WithDefault(kTabStop, "0"), kBackColor,
    {"AutoSize", Kind::Enum, "0", kAutoSizeTexts},
    WithDefault(kBevelWidth, "2"),
    {"GroupAllowAllUp", Kind::Boolean, "-1"},
    {"GroupNumber", Kind::Integer, "1"},
    WithDefault(kOutline, "-1"),
    kRoundedCorners,
    kBoolValue,
};

constexpr PropertyDef kCheckRows[] = {
    VK_CONTROL_ROWS, kCaption, kTabIndex, kTabStop, kBackColor, kForeColor, VK_FONT_ROWS, kFont3D,
    {"Alignment", Kind::Enum, "0", kBoxAlignTexts},
    kBoolValue,
};

// ---- The window's extra bytes ------------------------------------------------

// Word 0: the press (push_input.hpp's bits) and whether the checked word has
// been taken from the Value row yet.
constexpr int16_t kStateWord = 0;
constexpr WORD kStateRead = 0x0100;
// Word 2: checked (a check box, an option button, a ribbon button down): 1 or 0.
constexpr int16_t kCheckedWord = 2;
// Word 4: the Value row as it was when word 2 was taken from it, so that a
// change of the row (the API, a script) reaches the window and a click
// does not reach the row.
constexpr int16_t kSeenWord = 4;
constexpr int16_t kExtraBytes = 6;

bool Checked(HWND hwnd, const ControlView& v) {
  const WORD row = v.Bool("Value") ? 1 : 0;
  const WORD state = GetWindowWord(hwnd, kStateWord);
  if ((state & kStateRead) == 0 || GetWindowWord(hwnd, kSeenWord) != row) {
    SetWindowWord(hwnd, kStateWord, static_cast<WORD>(state | kStateRead));
    SetWindowWord(hwnd, kSeenWord, row);
    SetWindowWord(hwnd, kCheckedWord, row);
  }
  return GetWindowWord(hwnd, kCheckedWord) != 0;
}

void SetChecked(HWND hwnd, bool on) {
  SetWindowWord(hwnd, kCheckedWord, on ? 1 : 0);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// ---- Drawing ---------------------------------------------------------------------

RECT Rect(int l, int t, int r, int b) {
  return RECT{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(std::max(l, r)),
              static_cast<int16_t>(std::max(t, b))};
}

RECT Inset(const RECT& r, int n) { return Rect(r.left + n, r.top + n, r.right - n, r.bottom - n); }

enum class Bevel : uint8_t { None, Inset, Raised };

// `width` rings along the inside of `r`: the lit side top and left for a
// raised bevel, bottom and right for an inset one. Returns the inside.
RECT DrawBevel(HDC dc, const RECT& r, Bevel bevel, int width, COLORREF shadow) {
  if (bevel == Bevel::None || width <= 0) return r;
  const COLORREF light = st::RoleColor(st::Role::Highlight);
  const COLORREF tl = bevel == Bevel::Raised ? light : shadow;
  const COLORREF br = bevel == Bevel::Raised ? shadow : light;
  RECT in = r;
  for (int i = 0; i < width && in.right - in.left >= 2 && in.bottom - in.top >= 2; ++i) {
    st::Fill(dc, Rect(in.left, in.top, in.right - 1, in.top + 1), tl);
    st::Fill(dc, Rect(in.left, in.top, in.left + 1, in.bottom - 1), tl);
    st::Fill(dc, Rect(in.left + 1, in.bottom - 1, in.right, in.bottom), br);
    st::Fill(dc, Rect(in.right - 1, in.top + 1, in.right, in.bottom), br);
    in = Inset(in, 1);
  }
  return in;
}

COLORREF ShadowOf(const ControlView& v) {
  return st::RoleColor(v.Number("ShadowColor") == 1 ? st::Role::DarkShadow : st::Role::Shadow);
}

// The outline (a black frame) with, for rounded corners, each corner pixel
// left in the colour behind the control. Returns the inside.
RECT DrawOutline(HDC dc, HWND hwnd, const RECT& r, const ControlView& v, bool outline) {
  if (!outline) return r;
  st::FrameRect(dc, r, st::RoleColor(st::Role::DarkShadow));
  if (v.Bool("RoundedCorners")) {
    const COLORREF back = ContainerBackColor(hwnd);
    for (const RECT& corner : {Rect(r.left, r.top, r.left + 1, r.top + 1), Rect(r.right - 1, r.top, r.right, r.top + 1),
                               Rect(r.left, r.bottom - 1, r.left + 1, r.bottom),
                               Rect(r.right - 1, r.bottom - 1, r.right, r.bottom)})
      st::Fill(dc, corner, back);
  }
  return Inset(r, 1);
}

enum class VAlign : uint8_t { Top, Middle, Bottom };

// Text with Font3D's shading: a raised text has a lit copy up and left of
// it and a shadow down and right; an inset text the reverse; heavy shading
// is two pixels deep.
void Draw3DText(HDC dc, const RECT& box, const ControlView& v, std::string_view text, HAlign align, VAlign valign,
                bool wrap) {
  const st::Font* font = v.Font();
  const int lines = wrap ? static_cast<int>(st::WrapText(font, text, box.right - box.left, true).size()) : 1;
  const int h = lines * st::MetricsOf(font).height;
  RECT at = box;
  if (valign == VAlign::Middle) at.top = static_cast<int16_t>(box.top + (box.bottom - box.top - h) / 2);
  if (valign == VAlign::Bottom) at.top = static_cast<int16_t>(box.bottom - h);
  const bool enabled = v.Enabled();
  const LONG font3d = v.Number("Font3D");
  if (enabled && font3d >= 1 && font3d <= 4) {
    const int depth = font3d == 2 || font3d == 4 ? 2 : 1;
    const bool raised = font3d <= 2;
    const COLORREF light = st::RoleColor(st::Role::Highlight), dark = st::RoleColor(st::Role::Shadow);
    for (int d = depth; d >= 1; --d) {
      const RECT up = Rect(at.left - d, at.top - d, at.right - d, at.bottom - d);
      const RECT down = Rect(at.left + d, at.top + d, at.right + d, at.bottom + d);
      DrawLabelText(dc, up, font, text, raised ? light : dark, align, wrap, false, true);
      DrawLabelText(dc, down, font, text, raised ? dark : light, align, wrap, false, true);
    }
  }
  DrawLabelText(dc, at, font, text, v.Colour("ForeColor"), align, wrap, false, enabled);
}

// ---- SSPanel ---------------------------------------------------------------------

// The part of the inside a flood of `percent` covers.
RECT FloodRect(const RECT& in, LONG type, LONG percent) {
  const int p = static_cast<int>(std::clamp<LONG>(percent, 0, 100));
  const int w = (in.right - in.left) * p / 100, h = (in.bottom - in.top) * p / 100;
  switch (type) {
    case 1: return Rect(in.left, in.top, in.left + w, in.bottom);
    case 2: return Rect(in.right - w, in.top, in.right, in.bottom);
    case 3: return Rect(in.left, in.top, in.right, in.top + h);
    case 4: return Rect(in.left, in.bottom - h, in.right, in.bottom);
    default: return Rect(in.left, in.top, in.left, in.top);
  }
}

void PaintPanel(HWND hwnd) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  const COLORREF back = v.Colour("BackColor");
  st::Fill(p.dc(), p.rect(), back);
  const COLORREF shadow = ShadowOf(v);
  const int bevel = static_cast<int>(std::clamp<LONG>(v.Number("BevelWidth"), 0, 30));
  const auto outer = static_cast<Bevel>(std::clamp<LONG>(v.Number("BevelOuter"), 0, 2));
  const auto inner = static_cast<Bevel>(std::clamp<LONG>(v.Number("BevelInner"), 0, 2));
  // The outline and the bevels, with the border between the two bevels;
  // returns what lies inside them.
  auto edges = [&] {
    RECT in = DrawOutline(p.dc(), hwnd, p.rect(), v, v.Bool("Outline"));
    in = DrawBevel(p.dc(), in, outer, bevel, shadow);
    if (inner == Bevel::None) return in;
    in = Inset(in, static_cast<int>(std::clamp<LONG>(v.Number("BorderWidth"), 0, 30)));
    return DrawBevel(p.dc(), in, inner, bevel, shadow);
  };
  RECT in = edges();
  const LONG flood = v.Number("FloodType");
  std::string text = v.Caption();
  if (flood >= 1 && flood <= 5) {
    const LONG percent = std::clamp<LONG>(v.Number("FloodPercent"), 0, 100);
    if (flood == 5 && percent > 0) {
      // A circle from the middle that reaches the corners at 100 %; what
      // spills over the border and the bevels is painted back.
      const int cx = (in.left + in.right) / 2, cy = (in.top + in.bottom) / 2;
      const int rx = (in.right - in.left) * 71 * static_cast<int>(percent) / 10000;
      const int ry = (in.bottom - in.top) * 71 * static_cast<int>(percent) / 10000;
      st::DrawEllipse(p.dc(), Rect(cx - rx, cy - ry, cx + rx, cy + ry), CLR_INVALID, 0, v.Colour("FloodColor"));
      const RECT all = p.rect();
      st::Fill(p.dc(), Rect(all.left, all.top, all.right, in.top), back);
      st::Fill(p.dc(), Rect(all.left, in.bottom, all.right, all.bottom), back);
      st::Fill(p.dc(), Rect(all.left, in.top, in.left, in.bottom), back);
      st::Fill(p.dc(), Rect(in.right, in.top, all.right, in.bottom), back);
      in = edges();
    } else {
      st::Fill(p.dc(), FloodRect(in, flood, percent), v.Colour("FloodColor"));
    }
    if (v.Bool("FloodShowPct")) {
      char pct[8];
      std::snprintf(pct, sizeof pct, "%ld%%", static_cast<long>(percent));
      text = pct;
    }
  }
  if (text.empty()) return;
  const auto align = static_cast<int>(std::clamp<LONG>(v.Number("Alignment"), 0, 8));
  constexpr HAlign kH[] = {HAlign::Left, HAlign::Right, HAlign::Center};
  constexpr VAlign kV[] = {VAlign::Top, VAlign::Middle, VAlign::Bottom};
  Draw3DText(p.dc(), Inset(in, 1), v, text, kH[align / 3], kV[align % 3], true);
}

LRESULT PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PaintPanel(hwnd);
    return 0;
  }
  return DefaultProc(hwnd, msg, wp, lp);
}

// ---- SSFrame ---------------------------------------------------------------------

void PaintFrame(HWND hwnd) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  const COLORREF back = v.Colour("BackColor");
  st::Fill(p.dc(), p.rect(), back);
  const st::Font* font = v.Font();
  const std::string caption = v.Caption();
  const int th = st::MetricsOf(font).height;
  const int top = caption.empty() ? 0 : th / 2;
  // The groove (inset) or the ridge (raised): two one-pixel frames, the
  // shadow's and the light's, one pixel apart.
  const COLORREF shadow = ShadowOf(v), light = st::RoleColor(st::Role::Highlight);
  const bool raised = v.Number("ShadowStyle") == 1;
  const RECT outer = Rect(0, top, p.width() - 1, p.height() - 1);
  const RECT inner = Rect(1, top + 1, p.width(), p.height());
  st::FrameRect(p.dc(), raised ? outer : inner, light);
  st::FrameRect(p.dc(), raised ? inner : outer, shadow);
  if (caption.empty()) return;
  const int tw = st::TextWidth(font, caption, true);
  const int room = p.width() - 16;
  const int w = std::min(tw, std::max(0, room));
  int x = 8;
  if (v.Number("Alignment") == 1) x = p.width() - 8 - w;
  if (v.Number("Alignment") == 2) x = (p.width() - w) / 2;
  st::Fill(p.dc(), Rect(x - 2, 0, x + w + 2, th), back);
  Draw3DText(p.dc(), Rect(x, 0, x + w, th), v, caption, HAlign::Left, VAlign::Top, false);
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PaintFrame(hwnd);
    return 0;
  }
  return DefaultProc(hwnd, msg, wp, lp);
}

// ---- SSCommand and SSRibbon ---------------------------------------------------------

// A 3-D button face: the outline, then the bevel raised when up and inset
// when down, the face in BackColor. Returns the face inside the bevel.
RECT DrawButtonFace(HDC dc, HWND hwnd, const RECT& r, const ControlView& v, bool down) {
  st::Fill(dc, r, v.Colour("BackColor"));
  RECT in = DrawOutline(dc, hwnd, r, v, v.Bool("Outline"));
  const int bevel = static_cast<int>(std::clamp<LONG>(v.Number("BevelWidth"), 0, 10));
  if (down) {
    // Pressed in: the shadow one ring deep at the top and left.
    st::Fill(dc, Rect(in.left, in.top, in.right, in.top + 1), st::RoleColor(st::Role::Shadow));
    st::Fill(dc, Rect(in.left, in.top, in.left + 1, in.bottom), st::RoleColor(st::Role::Shadow));
    return Rect(in.left + bevel, in.top + bevel, in.right - bevel, in.bottom - bevel);
  }
  return DrawBevel(dc, in, Bevel::Raised, bevel, st::RoleColor(st::Role::Shadow));
}

void PaintCommand(HWND hwnd) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  const bool pressed = (GetWindowWord(hwnd, kStateWord) & platform::kPushPressed) != 0;
  const RECT face = DrawButtonFace(p.dc(), hwnd, p.rect(), v, pressed);
  const int shift = pressed ? 1 : 0;
  const RECT text = Rect(face.left + 1 + shift, face.top + shift, face.right - 1 + shift, face.bottom + shift);
  Draw3DText(p.dc(), text, v, v.Caption(), HAlign::Center, VAlign::Middle, true);
  if (GetFocus() == hwnd) st::DrawFocusDots(p.dc(), Rect(face.left + 1, face.top + 1, face.right - 2, face.bottom - 2),
                                            st::RoleColor(st::Role::Text));
}

LRESULT CommandProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // A click runs nothing: the form's code is not run.
  if (platform::PushInput(hwnd, msg, wp, lp, kStateWord, TakesFocus(hwnd)) != platform::PushResult::NotMine) return 0;
  if (msg == WM_PAINT) {
    PaintCommand(hwnd);
    return 0;
  }
  return DefaultProc(hwnd, msg, wp, lp);
}

void PaintRibbon(HWND hwnd) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  const bool pressed = (GetWindowWord(hwnd, kStateWord) & platform::kPushPressed) != 0;
  // Its pictures live in the binary file beside the form: the face alone.
  DrawButtonFace(p.dc(), hwnd, p.rect(), v, pressed || Checked(hwnd, v));
}

// Ribbon buttons of one GroupNumber (not 0) in one container work as
// option buttons: one down at a time, and, unless GroupAllowAllUp, the one
// down stays down when clicked.
void ClickRibbon(HWND hwnd) {
  const ControlView v(hwnd);
  if (!v) return;
  const bool down = Checked(hwnd, v);
  const LONG group = v.Number("GroupNumber");
  if (group == 0) {
    SetChecked(hwnd, !down);
    return;
  }
  if (down) {
    if (v.Bool("GroupAllowAllUp")) SetChecked(hwnd, false);
    return;
  }
  for (HWND sibling : SiblingsOf(hwnd, "SSRibbon"))
    if (const ControlView other(sibling); other && other.Number("GroupNumber") == group && Checked(sibling, other))
      SetChecked(sibling, false);
  SetChecked(hwnd, true);
}

LRESULT RibbonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (platform::PushInput(hwnd, msg, wp, lp, kStateWord, TakesFocus(hwnd))) {
    case platform::PushResult::Clicked: ClickRibbon(hwnd); return 0;
    case platform::PushResult::Handled: return 0;
    case platform::PushResult::NotMine: break;
  }
  if (msg == WM_PAINT) {
    PaintRibbon(hwnd);
    return 0;
  }
  return DefaultProc(hwnd, msg, wp, lp);
}

// ---- SSCheck and SSOption ---------------------------------------------------------

constexpr int kBox = 13;

// The check box's square or the option button's circle, sunken in the
// platform's 3-D look, white inside, with its mark when checked; the text
// beside it on the side Alignment leaves.
void PaintChoice(HWND hwnd, bool round) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  st::Fill(p.dc(), p.rect(), v.Colour("BackColor"));
  const bool checked = Checked(hwnd, v);
  const bool pressed = (GetWindowWord(hwnd, kStateWord) & platform::kPushPressed) != 0;
  const bool boxRight = v.Number("Alignment") == 1;
  const int y = (p.height() - kBox) / 2;
  const int x = boxRight ? p.width() - kBox : 0;
  const RECT box = Rect(x, y, x + kBox, y + kBox);
  const COLORREF inside = st::RoleColor(pressed || !v.Enabled() ? st::Role::Face : st::Role::Window);
  const COLORREF mark = st::RoleColor(v.Enabled() ? st::Role::WindowText : st::Role::GreyText);
  if (round) {
    st::DrawEllipse(p.dc(), box, st::RoleColor(st::Role::Shadow), 1, inside);
    st::DrawEllipse(p.dc(), Inset(box, 1), st::RoleColor(st::Role::DarkShadow), 1, inside);
    if (checked) st::DrawEllipse(p.dc(), Inset(box, 4), mark, 1, mark);
  } else {
    const RECT in = st::DrawEdge(p.dc(), box, st::Edge::Sunken);
    st::Fill(p.dc(), in, inside);
    if (checked) {
      // A tick: down from the left to the bottom third, then up to the right.
      const int l = in.left + 1, b = in.bottom - 3, r = in.right - 2;
      st::DrawLine(p.dc(), l, b - 2, l + 2, b, mark, 2);
      st::DrawLine(p.dc(), l + 2, b, r, in.top + 1, mark, 2);
    }
  }
  const RECT text = boxRight ? Rect(0, 0, x - 4, p.height()) : Rect(kBox + 4, 0, p.width(), p.height());
  Draw3DText(p.dc(), text, v, v.Caption(), HAlign::Left, VAlign::Middle, true);
  if (GetFocus() == hwnd) {
    const st::Font* font = v.Font();
    const int tw = std::min<int>(st::TextWidth(font, v.Caption(), true), text.right - text.left);
    const int th = st::MetricsOf(font).height;
    const int ty = (p.height() - th) / 2;
    st::DrawFocusDots(p.dc(), Rect(text.left - 2, ty - 1, text.left + tw + 1, ty + th), st::RoleColor(st::Role::Text));
  }
}

LRESULT CheckProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (platform::PushInput(hwnd, msg, wp, lp, kStateWord, TakesFocus(hwnd))) {
    case platform::PushResult::Clicked:
      if (const ControlView v(hwnd); v) SetChecked(hwnd, !Checked(hwnd, v));
      return 0;
    case platform::PushResult::Handled: return 0;
    case platform::PushResult::NotMine: break;
  }
  if (msg == WM_PAINT) {
    PaintChoice(hwnd, false);
    return 0;
  }
  return DefaultProc(hwnd, msg, wp, lp);
}

LRESULT OptionProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (platform::PushInput(hwnd, msg, wp, lp, kStateWord, TakesFocus(hwnd))) {
    case platform::PushResult::Clicked:
      if (const ControlView v(hwnd); v) {
        // Siblings that were never painted take their row first, so the
        // clearing is not undone by their first read.
        for (HWND s : SiblingsOf(hwnd, "SSOption"))
          if (const ControlView other(s); other) (void)Checked(s, other);
        UncheckSiblings(hwnd, "SSOption", kCheckedWord, 1);
        SetChecked(hwnd, true);
      }
      return 0;
    case platform::PushResult::Handled: return 0;
    case platform::PushResult::NotMine: break;
  }
  if (msg == WM_PAINT) {
    PaintChoice(hwnd, true);
    return 0;
  }
  return DefaultProc(hwnd, msg, wp, lp);
}

const ClassDef kPanel{"SSPanel", "Panel3D", kPanelRows, PanelProc, kExtraBytes, Drawn::Drawn, true, false};
const ClassDef kFrame{"SSFrame", "Frame3D", kFrameRows, FrameProc, kExtraBytes, Drawn::Drawn, true, false};
const ClassDef kCommand{"SSCommand", "Command3D", kCommandRows, CommandProc, kExtraBytes, Drawn::Drawn, false, true,
                        false,       kStateWord};
const ClassDef kRibbon{"SSRibbon", "SSRibbon", kRibbonRows, RibbonProc, kExtraBytes, Drawn::Drawn, false, true};
const ClassDef kCheck{"SSCheck", "Check3D", kCheckRows, CheckProc, kExtraBytes, Drawn::Drawn, false, true};
const ClassDef kOption{"SSOption", "Option3D", kCheckRows, OptionProc, kExtraBytes, Drawn::Drawn, false, true};
const ClassRegistrar kPanelRegistrar(kPanel);
const ClassRegistrar kFrameRegistrar(kFrame);
const ClassRegistrar kCommandRegistrar(kCommand);
const ClassRegistrar kRibbonRegistrar(kRibbon);
const ClassRegistrar kCheckRegistrar(kCheck);
const ClassRegistrar kOptionRegistrar(kOption);

}  // namespace
}  // namespace vk::host::controls
