// screen.cpp: composing the screen from the windows, and describing it.
//
// The desktop is teal. Top-level windows are drawn bottom to top, each with
// the frame its style asks for (WS_BORDER a black line; a dialog frame or
// WS_THICKFRAME four pixels: black line and silver band), a caption bar for
// WS_CAPTION (navy with white text for the active, topmost window, white
// with black text otherwise, a system-menu box for WS_SYSMENU), then its
// client surface, then its visible children, each clipped to its parent's
// client area. A minimized window is its bar alone, in the row at the
// bottom left of the screen.
#include <algorithm>
#include <tuple>
#include <utility>

#include "core.h"
#include "style.h"

namespace vk::platform::internal {

namespace {

const uint32_t kDesktop = RolePixel(Role::Desktop);
const uint32_t kBlack = RolePixel(Role::DarkShadow);
const uint32_t kSilver = RolePixel(Role::Face);
const uint32_t kGrey = RolePixel(Role::Shadow);
const uint32_t kWhite = RolePixel(Role::Highlight);

struct Canvas {
  Image& image;
  void Fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const RECT& clip, uint32_t rgb) {
    // `clip` is 16-bit, so nothing past 32767 is drawn anyway.
    const RECT bounds{0, 0, static_cast<int16_t>(std::min(image.width, 32767)),
                      static_cast<int16_t>(std::min(image.height, 32767))};
    FillClipped({image.pixels.data(), image.width, image.height, Intersect(clip, bounds)}, x0, y0, x1, y1, rgb);
  }
  void Frame(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const RECT& clip, uint32_t rgb) {
    Fill(x0, y0, x1, y0 + 1, clip, rgb);
    Fill(x0, y1 - 1, x1, y1, clip, rgb);
    Fill(x0, y0, x0 + 1, y1, clip, rgb);
    Fill(x1 - 1, y0, x1, y1, clip, rgb);
  }
};

RECT MakeRect(int64_t l, int64_t t, int64_t r, int64_t b) {
  auto c = [](int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); };
  return {c(l), c(t), c(r), c(b)};
}

HWND ActiveTopLevel() {
  const auto& tops = S().topLevels;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if (Window* w = FindWindow(*it); w && (w->style & WS_VISIBLE) && !IsMenuWindow(*w)) return *it;
  return 0;
}

// The system-menu box at the left end of a caption `bar`: a silver
// square, a bar across with its shadow, a dark line on its right. Returns
// where the caption's text may begin.
int64_t DrawSystemBox(Canvas& cv, const RECT& bar, const RECT& clip) {
  const int64_t bx = bar.left, by = bar.top, side = kCaptionHeight - 1;
  cv.Fill(bx, by, bx + side, by + side, clip, kSilver);
  cv.Fill(bx + side, by, bx + side + 1, by + side, clip, kBlack);
  cv.Fill(bx + 3, by + 7, bx + side - 3, by + 10, clip, kWhite);
  cv.Fill(bx + 4, by + 10, bx + side - 2, by + 11, clip, kGrey);
  return bx + side + 1;
}

// The arrows of a caption button: up (maximize), down (minimize), or both
// (restore, smaller).
enum Arrows : uint8_t { kArrowUp = 1, kArrowDown = 2, kArrowsBoth = 3 };

// A caption button ending at `right` in `bar`: a raised square with its
// arrows, a dark line on its left. Returns the right end of what is left
// of the bar.
int64_t DrawCaptionButton(Canvas& cv, const RECT& bar, int64_t right, const RECT& clip, Arrows arrows) {
  const int64_t side = kCaptionHeight - 1, left = right - side;
  cv.Fill(left - 1, bar.top, left, bar.bottom, clip, kBlack);
  cv.Fill(left, bar.top, right, bar.bottom, clip, kSilver);
  const PixelTarget bt{cv.image.pixels.data(), cv.image.width, cv.image.height, clip};
  PaintEdge(bt, MakeRect(left, bar.top, right, bar.bottom), Edge::ButtonUp);
  // A triangle of rows 1, 3, 5, 7 pixels wide; of 1, 3, 5 for each of two.
  const int64_t cx = left + side / 2, cy = bar.top + side / 2;
  const int64_t rows = arrows == kArrowsBoth ? 3 : 4;
  for (int64_t i = 0; i < rows; ++i) {
    if (arrows & kArrowUp) {
      const int64_t y = arrows == kArrowsBoth ? cy - 4 + i : cy - 2 + i;
      cv.Fill(cx - i, y, cx + i + 1, y + 1, clip, kBlack);
    }
    if (arrows & kArrowDown) {
      const int64_t y = arrows == kArrowsBoth ? cy + 3 - i : cy + 1 - i;
      cv.Fill(cx - i, y, cx + i + 1, y + 1, clip, kBlack);
    }
  }
  return left - 1;
}

void DrawCaptionText(Canvas& cv, const RECT& box, const RECT& clip, const std::string& text, bool active,
                     TextAlign align) {
  PixelTarget t{cv.image.pixels.data(), cv.image.width, cv.image.height, Intersect(clip, box)};
  if (!text.empty() && t.pixels)
    DrawSystemText(t, box, text, RolePixel(active ? Role::ActiveCaptionText : Role::InactiveCaptionText), align);
}

// A minimized window: its bar with its corner at image (x, y), a dark line
// around a caption bar with the system-menu box (if it has one), its
// caption and the restore button.
void DrawIconic(Canvas& cv, HWND hwnd, int64_t x, int64_t y, const RECT& clip) {
  Window* w = FindWindow(hwnd);
  if (!w) return;
  const RECT frameClip = Intersect(clip, MakeRect(x, y, x + kIconWidth, y + kIconHeight));
  const bool active = hwnd == ActiveTopLevel();
  cv.Frame(x, y, x + kIconWidth, y + kIconHeight, frameClip, kBlack);
  const RECT bar = MakeRect(x + 1, y + 1, x + kIconWidth - 1, y + kIconHeight - 1);
  cv.Fill(bar.left, bar.top, bar.right, bar.bottom, frameClip,
          RolePixel(active ? Role::ActiveCaption : Role::InactiveCaption));
  RECT textBox = bar;
  if (w->style & WS_SYSMENU) textBox.left = static_cast<int16_t>(DrawSystemBox(cv, bar, frameClip));
  textBox.right = static_cast<int16_t>(DrawCaptionButton(cv, bar, bar.right, frameClip, kArrowsBoth));
  textBox.left = static_cast<int16_t>(textBox.left + 2);
  DrawCaptionText(cv, textBox, frameClip, w->text, active, TextAlign::Left);
}

// Draws window `hwnd` with its frame's top-left corner at image (fx, fy),
// within `clip` (image coordinates).
void DrawWindow(Canvas& cv, HWND hwnd, int64_t fx, int64_t fy, const RECT& clip, bool withFrame) {
  Window* w = FindWindow(hwnd);
  if (!w) return;
  if (IsIconicWindow(*w)) {
    DrawIconic(cv, hwnd, fx, fy, clip);
    return;
  }
  const int64_t fw = w->rect.right - w->rect.left, fh = w->rect.bottom - w->rect.top;
  const RECT in = FrameInsets(*w);
  const RECT frameClip = Intersect(clip, MakeRect(fx, fy, fx + fw, fy + fh));
  if (withFrame) {
    const int f = in.left;
    if (f >= 1) cv.Frame(fx, fy, fx + fw, fy + fh, frameClip, kBlack);
    if (f > 1) {
      // The band between the outer line and the client area (and caption).
      for (int i = 1; i < f; ++i) cv.Frame(fx + i, fy + i, fx + fw - i, fy + fh - i, frameClip, kSilver);
    }
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
      const bool active = hwnd == ActiveTopLevel();
      const RECT bar = MakeRect(fx + f, fy + f, fx + fw - f, fy + f + kCaptionHeight - 1);
      cv.Fill(bar.left, bar.top, bar.right, bar.bottom, frameClip,
              RolePixel(active ? Role::ActiveCaption : Role::InactiveCaption));
      cv.Fill(bar.left, bar.bottom, bar.right, bar.bottom + 1, frameClip, kBlack);
      RECT textBox = bar;
      if (w->style & WS_SYSMENU) textBox.left = static_cast<int16_t>(DrawSystemBox(cv, bar, frameClip));
      if (!(w->style & WS_CHILD)) {
        // The maximize and minimize buttons at the right end.
        int64_t right = bar.right;
        for (const DWORD box : {static_cast<DWORD>(WS_MAXIMIZEBOX), static_cast<DWORD>(WS_MINIMIZEBOX)}) {
          if (!(w->style & box)) continue;
          right = DrawCaptionButton(cv, bar, right, frameClip, box == WS_MAXIMIZEBOX ? kArrowUp : kArrowDown);
          textBox.right = static_cast<int16_t>(right);
        }
      }
      DrawCaptionText(cv, textBox, frameClip, w->text, active, TextAlign::Center);
    }
    if (w->hasMenu) {
      const int top = in.top - kMenuBarHeight;
      const RECT bar = MakeRect(fx + f, fy + top, fx + fw - f, fy + in.top);
      const PixelTarget t{cv.image.pixels.data(), cv.image.width, cv.image.height, Intersect(frameClip, bar)};
      if (t.pixels) PaintMenuBar(t, bar, hwnd);
    }
  }
  // The client surface, then the children above it.
  const int64_t cx = fx + in.left, cy = fy + in.top;
  const RECT clientClip = Intersect(clip, MakeRect(cx, cy, cx + w->surfaceWidth, cy + w->surfaceHeight));
  // A surface with no columns has no pixels to point into.
  for (int64_t y = clientClip.top; clientClip.right > clientClip.left && y < clientClip.bottom; ++y) {
    const auto to = cv.image.pixels.begin() + y * cv.image.width + clientClip.left;
    const int64_t n = clientClip.right - clientClip.left;
    if (w->surfaceUnmade) {  // all of it the background
      if (!w->transparent || w->surfaceFill != style::kTransparentPixel) std::fill(to, to + n, w->surfaceFill);
      continue;
    }
    const uint32_t* from = w->surface.data() + (y - cy) * w->surfaceWidth + (clientClip.left - cx);
    if (!w->transparent) {
      std::copy(from, from + n, to);
      continue;
    }
    for (int64_t x = 0; x < n; ++x)
      if (from[x] != style::kTransparentPixel) to[x] = from[x];
  }
  const std::vector<HWND> children = w->children;
  for (HWND c : children) {
    Window* k = FindWindow(c);
    if (!k || !(k->style & WS_VISIBLE)) continue;
    DrawWindow(cv, c, cx + k->rect.left, cy + k->rect.top, clientClip, true);
  }
}

WindowView Describe(HWND hwnd, int64_t ox, int64_t oy) {
  Window* w = FindWindow(hwnd);
  WindowView v;
  v.hwnd = hwnd;
  v.className = w->cls ? w->cls->name : std::string();
  v.text = w->text;
  v.style = w->style;
  if (IsIconicWindow(*w)) {
    // Its bar alone, with no client area and nothing inside shown.
    v.screenRect = IconRect(*w);
    v.clientRect = MakeRect(v.screenRect.left + 1, v.screenRect.top + 1, v.screenRect.left + 1, v.screenRect.top + 1);
    v.focused = S().focus == hwnd;
    return v;
  }
  v.screenRect = MakeRect(ox + w->rect.left, oy + w->rect.top, ox + w->rect.right, oy + w->rect.bottom);
  const RECT c = ClientRectOf(*w);
  v.clientRect = MakeRect(ox + c.left, oy + c.top, ox + c.right, oy + c.bottom);
  v.dialogUnits = w->dialogUnits;
  v.id = w->id;
  v.focused = S().focus == hwnd;
  v.isDialog = w->isDialog;
  for (HWND k : w->children)
    if (Window* kw = FindWindow(k); kw && (kw->style & WS_VISIBLE)) v.children.push_back(Describe(k, v.clientRect.left, v.clientRect.top));
  return v;
}

}  // namespace

}  // namespace vk::platform::internal

namespace vk::platform {

using namespace internal;

void SetScreenSize(int width, int height) {
  S().screenWidth = std::clamp(width, 1, 8192);
  S().screenHeight = std::clamp(height, 1, 8192);
  MarkScreenDirty();
}

Image CaptureScreen() {
  State& s = S();
  Image img;
  img.width = s.screenWidth;
  img.height = s.screenHeight;
  img.pixels.assign(static_cast<size_t>(img.width) * img.height, kDesktop);
  Canvas cv{img};
  const RECT all = MakeRect(0, 0, img.width, img.height);
  const std::vector<HWND> tops = s.topLevels;
  for (HWND h : tops) {
    Window* w = FindWindow(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    const RECT at = IsIconicWindow(*w) ? IconRect(*w) : w->rect;
    DrawWindow(cv, h, at.left, at.top, all, true);
  }
  return img;
}

namespace {
// What CaptureWindow draws: its size, and whether with the frame.
std::pair<int, int> CaptureExtent(const Window& w, bool* withFrame) {
  // A minimized window shows its bar alone, with or without its frame.
  if (IsIconicWindow(w)) {
    *withFrame = true;
    return {kIconWidth, kIconHeight};
  }
  if (*withFrame) return {w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  return {w.surfaceWidth, w.surfaceHeight};
}
}  // namespace

std::pair<int, int> CaptureWindowSize(HWND hwnd, bool withFrame) {
  const Window* w = FindWindow(hwnd);
  return w ? CaptureExtent(*w, &withFrame) : std::pair<int, int>{0, 0};
}

Image CaptureWindow(HWND hwnd, bool withFrame) {
  Window* w = FindWindow(hwnd);
  Image img;
  if (!w) return img;
  const RECT in = FrameInsets(*w);
  std::tie(img.width, img.height) = CaptureExtent(*w, &withFrame);
  img.pixels.assign(static_cast<size_t>(img.width) * img.height, kBlack);
  Canvas cv{img};
  const RECT all = MakeRect(0, 0, img.width, img.height);
  if (withFrame)
    DrawWindow(cv, hwnd, 0, 0, all, true);
  else
    DrawWindow(cv, hwnd, -in.left, -in.top, all, false);
  return img;
}

std::vector<WindowView> DescribeScreen() {
  std::vector<WindowView> out;
  for (HWND h : S().topLevels)
    if (Window* w = FindWindow(h); w && (w->style & WS_VISIBLE)) out.push_back(Describe(h, 0, 0));
  return out;
}

}  // namespace vk::platform

extern "C" int16_t GetSystemMetrics(int16_t nIndex) {
  const vk::platform::internal::State& s = vk::platform::internal::S();
  if (nIndex == SM_CXSCREEN) return static_cast<int16_t>(s.screenWidth);
  if (nIndex == SM_CYSCREEN) return static_cast<int16_t>(s.screenHeight);
  return 0;
}
