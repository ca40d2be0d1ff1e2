// scroll_bar.cpp: the HScrollBar and the VScrollBar. Min, Max and Value
// place the thumb; a click on an arrow moves the value by SmallChange, on
// the track beside the thumb by LargeChange. The value moved is the
// window's run-time value (its value word), never the Value row.
#include <algorithm>

#include "common_properties.h"
#include "control_view.h"
#include "scroll_painter.h"

namespace vk::host::controls {
namespace {

// The window's extra bytes: the run-time value, and whether it was taken
// from the Value row yet.
constexpr int16_t kValueWord = 0;
constexpr int16_t kFlagsWord = 2;
constexpr int16_t kExtraBytes = 4;
constexpr WORD kValueRead = 0x0001;

constexpr PropertyDef kRows[] = {
    VK_CONTROL_ROWS,
    kTabIndex,
    kTabStop,
    {"Min", Kind::Integer, "0"},
    {"Max", Kind::Integer, "32767"},
    {"Value", Kind::Integer, "0"},
    {"SmallChange", Kind::Integer, "1"},
    {"LargeChange", Kind::Integer, "1"},
};

int16_t Value(HWND hwnd) { return static_cast<int16_t>(GetWindowWord(hwnd, kValueWord)); }

void SetValue(HWND hwnd, const ControlView& v, int value) {
  const int lo = std::min<int>(v.Number("Min"), v.Number("Max")), hi = std::max<int>(v.Number("Min"), v.Number("Max"));
  const auto now = static_cast<WORD>(static_cast<int16_t>(std::clamp(value, lo, hi)));
  SetWindowWord(hwnd, kFlagsWord, GetWindowWord(hwnd, kFlagsWord) | kValueRead);
  if (GetWindowWord(hwnd, kValueWord) == now) return;
  SetWindowWord(hwnd, kValueWord, now);
  InvalidateRect(hwnd, nullptr, FALSE);
}

ScrollLayout Layout(HWND hwnd, const ControlView& v, bool vertical) {
  RECT r;
  GetClientRect(hwnd, &r);
  return LayOutScrollBar(r, vertical, v.Number("Min"), v.Number("Max"), Value(hwnd));
}

LRESULT BarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool vertical) {
  switch (msg) {
    case WM_PAINT: {
      const ControlView v(hwnd);
      const Paint p(hwnd);
      if (v && p.dc()) PaintScrollBar(p.dc(), Layout(hwnd, v, vertical), v.Enabled());
      return 0;
    }
    case VBM_PROPCHANGED:
      if (const ControlView v(hwnd); v && !(GetWindowWord(hwnd, kFlagsWord) & kValueRead))
        SetValue(hwnd, v, v.Number("Value"));
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: {
      DefaultProc(hwnd, msg, wp, lp);  // the focus
      const ControlView v(hwnd);
      if (!v || !IsWindow(hwnd)) return 0;
      // Towards Max is "more" whichever way Min and Max lie.
      const int sign = v.Number("Max") >= v.Number("Min") ? 1 : -1;
      const int small = v.Number("SmallChange"), large = v.Number("LargeChange");
      const int x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
      switch (HitScrollBar(Layout(hwnd, v, vertical), x, y)) {
        case ScrollPart::LessArrow: SetValue(hwnd, v, Value(hwnd) - sign * small); break;
        case ScrollPart::MoreArrow: SetValue(hwnd, v, Value(hwnd) + sign * small); break;
        case ScrollPart::LessTrack: SetValue(hwnd, v, Value(hwnd) - sign * large); break;
        case ScrollPart::MoreTrack: SetValue(hwnd, v, Value(hwnd) + sign * large); break;
        default: break;
      }
      return 0;
    }
    case WM_KEYDOWN: {
      const ControlView v(hwnd);
      const int sign = v.Number("Max") >= v.Number("Min") ? 1 : -1;
      if (wp == VK_LEFT || wp == VK_UP) SetValue(hwnd, v, Value(hwnd) - sign * v.Number("SmallChange"));
      else if (wp == VK_RIGHT || wp == VK_DOWN) SetValue(hwnd, v, Value(hwnd) + sign * v.Number("SmallChange"));
      else return DefaultProc(hwnd, msg, wp, lp);
      return 0;
    }
    default:
      return DefaultProc(hwnd, msg, wp, lp);
  }
}

LRESULT HorizontalProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return BarProc(hwnd, msg, wp, lp, false); }
LRESULT VerticalProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return BarProc(hwnd, msg, wp, lp, true); }

const ClassDef kHScrollBar{"HScrollBar", "HScroll", kRows, HorizontalProc, kExtraBytes, Drawn::Drawn, false, true};
const ClassDef kVScrollBar{"VScrollBar", "VScroll", kRows, VerticalProc, kExtraBytes, Drawn::Drawn, false, true};
const ClassRegistrar kHRegistrar(kHScrollBar);
const ClassRegistrar kVRegistrar(kVScrollBar);

}  // namespace
}  // namespace vk::host::controls
