// gdi.cpp: device contexts, bitmaps, brushes and the drawing calls.
//
// A DC draws either into a window's client surface (GetDC) or into the
// bitmap selected into it (a memory DC). Every drawing call clips to the
// target surface, and BitBlt also to its source, so no coordinate a caller
// passes can reach outside a pixel buffer. Widths are widened to 64 bits
// before they are added or multiplied.
#include <algorithm>
#include <cstring>

#include "core.h"

namespace vk::platform::internal {

namespace {

// The surface a DC draws into, clipped to its bounds.
bool TargetOf(const Dc& dc, PixelTarget* t) {
  State& s = S();
  *t = {};
  if (dc.memory) {
    Bitmap* b = s.handles.Get<Bitmap>(dc.bitmap);
    if (!b) return false;
    t->pixels = b->pixels.empty() ? nullptr : b->pixels.data();
    t->width = b->width;
    t->height = b->height;
  } else if (dc.hwnd) {
    Window* w = FindWindow(dc.hwnd);
    if (!w) return false;
    t->pixels = w->surface.empty() ? nullptr : w->surface.data();
    t->width = w->surfaceWidth;
    t->height = w->surfaceHeight;
  }
  t->clip = {0, 0, static_cast<int16_t>(t->width), static_cast<int16_t>(t->height)};
  return true;
}

void Touch(const Dc& dc) {
  if (!dc.memory && dc.hwnd) MarkScreenDirty();
}

// The pixel (x, y) of a DC's surface, or null outside it; `drawing` marks a
// window's screen as changed.
uint32_t* PixelAt(HDC hdc, int16_t x, int16_t y, bool drawing) {
  Dc* dc = S().handles.Get<Dc>(hdc);
  PixelTarget t;
  if (!dc || !TargetOf(*dc, &t)) return nullptr;
  if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom) return nullptr;
  if (drawing) Touch(*dc);
  return t.pixels + static_cast<size_t>(y) * t.width + x;
}

// Intersects [x0, x1) x [y0, y1) with the clip rectangle.
struct Box {
  int64_t x0, y0, x1, y1;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};
Box Clip(Box b, const RECT& c) {
  b.x0 = std::max<int64_t>(b.x0, c.left);
  b.y0 = std::max<int64_t>(b.y0, c.top);
  b.x1 = std::min<int64_t>(b.x1, c.right);
  b.y1 = std::min<int64_t>(b.y1, c.bottom);
  return b;
}

std::unique_ptr<Bitmap> NewBitmap(int width, int height) {
  auto b = std::make_unique<Bitmap>();
  b->width = width;
  b->height = height;
  b->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return b;
}

}  // namespace

bool GetDcTarget(HDC hdc, PixelTarget* target, DcState* state) {
  Dc* dc = S().handles.Get<Dc>(hdc);
  if (!dc) return false;
  PixelTarget t;
  if (!TargetOf(*dc, &t)) return false;
  if (target) *target = t;
  if (state) *state = dc->state;
  Touch(*dc);
  return true;
}

bool SetDcFont(HDC hdc, uintptr_t font) {
  Dc* dc = S().handles.Get<Dc>(hdc);
  if (!dc) return false;
  dc->state.font = font;
  return true;
}

void MarkScreenDirty() {
  State& s = S();
  s.dirty = true;
  if (s.timerDispatchDepth > 0) s.dirtyInTimer = true;
}

void FillClipped(const PixelTarget& t, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t rgb) {
  const Box b = Clip({x0, y0, x1, y1}, t.clip);
  if (b.Empty() || !t.pixels) return;
  for (int64_t y = b.y0; y < b.y1; ++y) std::fill(t.pixels + y * t.width + b.x0, t.pixels + y * t.width + b.x1, rgb);
}

uint32_t BrushPixel(HBRUSH hbr, bool* hollow) {
  Brush* b = S().handles.Get<Brush>(hbr);
  if (hollow) *hollow = !b || b->hollow;
  return b ? b->rgb : 0xFFFFFF;
}

// Selecting a brush counts it, so DeleteObject can refuse a brush in use.
void SetDcBrush(Dc& dc, HBRUSH brush) {
  State& s = S();
  if (Brush* old = s.handles.Get<Brush>(dc.brush)) --old->selected;
  dc.brush = brush;
  if (Brush* now = s.handles.Get<Brush>(brush)) ++now->selected;
}

// Frees a DC, letting go of its bitmap and brush.
void FreeDc(HDC hdc) {
  State& s = S();
  Dc* dc = s.handles.Get<Dc>(hdc);
  if (!dc) return;
  if (Bitmap* b = s.handles.Get<Bitmap>(dc->bitmap); b && b->selectedInto == hdc) b->selectedInto = 0;
  if (Window* w = dc->memory ? nullptr : FindWindow(dc->hwnd)) --w->openDcs;
  SetDcBrush(*dc, 0);
  s.handles.Remove(hdc);
}

void ReleaseDcsOf(HWND hwnd) {
  State& s = S();
  // A window whose contexts were all given back, the usual case, needs no
  // walk over the handle table.
  if (const Window* w = FindWindow(hwnd); w && w->openDcs == 0) return;
  std::vector<HANDLE> doomed;
  s.handles.ForEach([&](const Object& o) {
    if (o.kind == Kind::Dc) {
      const auto& dc = static_cast<const Dc&>(o);
      if (!dc.memory && dc.hwnd == hwnd) doomed.push_back(o.handle);
    }
  });
  for (HANDLE h : doomed) FreeDc(h);
}

HBITMAP AddBitmap(std::unique_ptr<Bitmap> bitmap) { return S().handles.Add(std::move(bitmap)); }

}  // namespace vk::platform::internal

using namespace vk::platform::internal;

extern "C" {

HDC GetDC(HWND hwnd) {
  EnsureStarted();
  if (hwnd && !FindWindow(hwnd)) return 0;
  auto dc = std::make_unique<Dc>();
  dc->hwnd = hwnd;
  SetDcBrush(*dc, S().stockBrushes[WHITE_BRUSH]);
  HDC hdc = S().handles.Add(std::move(dc));
  if (Window* w = hdc ? FindWindow(hwnd) : nullptr) ++w->openDcs;
  return hdc;
}

int16_t ReleaseDC(HWND hwnd, HDC hdc) {
  Dc* dc = S().handles.Get<Dc>(hdc);
  if (!dc || dc->memory || dc->hwnd != hwnd) return 0;
  FreeDc(hdc);
  return 1;
}

HDC CreateCompatibleDC(HDC hdc) {
  EnsureStarted();
  if (hdc && !S().handles.Get<Dc>(hdc)) return 0;
  auto dc = std::make_unique<Dc>();
  dc->memory = true;
  dc->bitmap = S().defaultBitmap;
  SetDcBrush(*dc, S().stockBrushes[WHITE_BRUSH]);
  return S().handles.Add(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
  State& s = S();
  Dc* dc = s.handles.Get<Dc>(hdc);
  if (!dc || !dc->memory) return FALSE;  // a window's DC goes back with ReleaseDC
  FreeDc(hdc);
  return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int16_t nWidth, int16_t nHeight) {
  EnsureStarted();
  if (hdc && !S().handles.Get<Dc>(hdc)) return 0;
  if (nWidth < 0 || nHeight < 0 || nWidth > kMaxSide || nHeight > kMaxSide) return 0;
  if (static_cast<int64_t>(nWidth) * nHeight > kMaxPixels) return 0;
  return AddBitmap(NewBitmap(nWidth, nHeight));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj) {
  State& s = S();
  Dc* dc = s.handles.Get<Dc>(hdc);
  if (!dc) return 0;
  if (Bitmap* b = s.handles.Get<Bitmap>(hgdiobj)) {
    if (!dc->memory) return 0;  // only a memory DC draws into a bitmap
    if (hgdiobj == dc->bitmap) return hgdiobj;
    // A bitmap is the surface of one memory DC at a time.
    if (!b->stock && b->selectedInto && b->selectedInto != hdc) return 0;
    HBITMAP previous = dc->bitmap;
    if (Bitmap* old = s.handles.Get<Bitmap>(previous); old && old->selectedInto == hdc) old->selectedInto = 0;
    if (!b->stock) b->selectedInto = hdc;
    dc->bitmap = hgdiobj;
    return previous;
  }
  if (s.handles.Get<Brush>(hgdiobj)) {
    HBRUSH previous = dc->brush;
    SetDcBrush(*dc, hgdiobj);
    return previous;
  }
  return 0;
}

BOOL DeleteObject(HGDIOBJ hgdiobj) {
  State& s = S();
  Object* o = s.handles.Any(hgdiobj);
  if (!o || o->stock) return FALSE;
  if (o->kind == Kind::Bitmap) {
    if (static_cast<Bitmap*>(o)->selectedInto) return FALSE;  // still a DC's surface
  } else if (o->kind == Kind::Brush) {
    if (static_cast<Brush*>(o)->selected > 0) return FALSE;  // still a DC's brush
  } else {
    return FALSE;  // windows, DCs, icons, modules have their own calls
  }
  s.handles.Remove(hgdiobj);
  return TRUE;
}

HGDIOBJ GetStockObject(int16_t fnObject) {
  EnsureStarted();
  if (fnObject < 0 || fnObject > NULL_BRUSH) return 0;
  return S().stockBrushes[fnObject];
}

int16_t GetObject(HGDIOBJ hgdiobj, int16_t cbBuffer, void* lpvObject) {
  Bitmap* b = S().handles.Get<Bitmap>(hgdiobj);
  if (!b) return 0;
  if (!lpvObject) return static_cast<int16_t>(sizeof(BITMAP));
  if (cbBuffer < static_cast<int16_t>(sizeof(BITMAP))) return 0;
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = static_cast<int16_t>(b->width);
  bm.bmHeight = static_cast<int16_t>(b->height);
  bm.bmWidthBytes = static_cast<int16_t>(std::min(b->width * 4, 32767));
  bm.bmPlanes = 1;
  bm.bmBitsPixel = 32;
  bm.bmBits = nullptr;
  std::memcpy(lpvObject, &bm, sizeof bm);
  return static_cast<int16_t>(sizeof(BITMAP));
}

BOOL BitBlt(HDC hdcDest, int16_t nXDest, int16_t nYDest, int16_t nWidth, int16_t nHeight, HDC hdcSrc,
            int16_t nXSrc, int16_t nYSrc, DWORD dwRop) {
  State& s = S();
  Dc* dst = s.handles.Get<Dc>(hdcDest);
  Dc* src = s.handles.Get<Dc>(hdcSrc);
  if (!dst || !src || dwRop != static_cast<DWORD>(SRCCOPY)) return FALSE;
  PixelTarget d, sr;
  if (!TargetOf(*dst, &d) || !TargetOf(*src, &sr)) return FALSE;
  if (nWidth <= 0 || nHeight <= 0) return TRUE;
  // Clip the source rectangle to the source surface, moving the
  // destination with it, then the destination to its surface, moving the
  // source back: what is left lies inside both.
  Box sb{nXSrc, nYSrc, static_cast<int64_t>(nXSrc) + nWidth, static_cast<int64_t>(nYSrc) + nHeight};
  Box cs = Clip(sb, sr.clip);
  int64_t dx = static_cast<int64_t>(nXDest) - nXSrc;
  int64_t dy = static_cast<int64_t>(nYDest) - nYSrc;
  Box db{cs.x0 + dx, cs.y0 + dy, cs.x1 + dx, cs.y1 + dy};
  Box cd = Clip(db, d.clip);
  Touch(*dst);
  if (cs.Empty() || cd.Empty()) return TRUE;
  const int64_t w = cd.x1 - cd.x0;
  // A copy within one surface goes through a row buffer, and bottom-up when
  // it moves down, so every row is read before it is overwritten.
  const bool same = d.pixels == sr.pixels;
  const bool upward = same && dy > 0;
  std::vector<uint32_t> row;
  for (int64_t i = 0; i < cd.y1 - cd.y0; ++i) {
    const int64_t y = upward ? cd.y1 - 1 - i : cd.y0 + i;
    const uint32_t* from = sr.pixels + (y - dy) * sr.width + (cd.x0 - dx);
    uint32_t* to = d.pixels + y * d.width + cd.x0;
    if (same) {
      row.assign(from, from + w);
      from = row.data();
    }
    std::memcpy(to, from, static_cast<size_t>(w) * sizeof(uint32_t));
  }
  return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF clrref) {
  EnsureStarted();
  auto b = std::make_unique<Brush>();
  b->rgb = PixelFromColor(clrref & 0xFFFFFF);
  return S().handles.Add(std::move(b));
}

int16_t FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
  State& s = S();
  Dc* dc = s.handles.Get<Dc>(hdc);
  Brush* brush = s.handles.Get<Brush>(hbr);
  if (!dc || !brush || !lprc) return 0;
  PixelTarget t;
  if (!TargetOf(*dc, &t)) return 0;
  Touch(*dc);
  if (!brush->hollow) FillClipped(t, lprc->left, lprc->top, lprc->right, lprc->bottom, brush->rgb);
  return 1;
}

COLORREF SetPixel(HDC hdc, int16_t nXPos, int16_t nYPos, COLORREF clrref) {
  uint32_t* p = PixelAt(hdc, nXPos, nYPos, true);
  if (!p) return CLR_INVALID;
  *p = PixelFromColor(clrref & 0xFFFFFF);
  return clrref & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int16_t nXPos, int16_t nYPos) {
  uint32_t* p = PixelAt(hdc, nXPos, nYPos, false);
  return p ? ColorFromPixel(*p) : CLR_INVALID;
}

COLORREF SetTextColor(HDC hdc, COLORREF clrref) {
  Dc* dc = S().handles.Get<Dc>(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->state.textColor;
  dc->state.textColor = clrref & 0xFFFFFF;
  return old;
}

COLORREF SetBkColor(HDC hdc, COLORREF clrref) {
  Dc* dc = S().handles.Get<Dc>(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->state.bkColor;
  dc->state.bkColor = clrref & 0xFFFFFF;
  return old;
}

int16_t SetBkMode(HDC hdc, int16_t fnBkMode) {
  Dc* dc = S().handles.Get<Dc>(hdc);
  if (!dc || (fnBkMode != TRANSPARENT && fnBkMode != OPAQUE)) return 0;
  int16_t old = dc->state.bkOpaque ? OPAQUE : TRANSPARENT;
  dc->state.bkOpaque = fnBkMode == OPAQUE;
  return old;
}

BOOL DrawIcon(HDC hdc, int16_t x, int16_t y, HICON hicon) {
  State& s = S();
  Dc* dc = s.handles.Get<Dc>(hdc);
  Icon* icon = s.handles.Get<Icon>(hicon);
  PixelTarget t;
  if (!dc || !icon || !TargetOf(*dc, &t)) return FALSE;
  Touch(*dc);
  Box b = Clip({x, y, static_cast<int64_t>(x) + icon->width, static_cast<int64_t>(y) + icon->height}, t.clip);
  for (int64_t py = b.y0; py < b.y1; ++py)
    for (int64_t px = b.x0; px < b.x1; ++px) {
      size_t i = static_cast<size_t>((py - y) * icon->width + (px - x));
      if (!icon->transparent[i]) t.pixels[py * t.width + px] = icon->pixels[i];
    }
  return TRUE;
}

BOOL DestroyIcon(HICON hicon) {
  Icon* icon = S().handles.Get<Icon>(hicon);
  if (!icon || icon->stock) return FALSE;
  S().handles.Remove(hicon);
  return TRUE;
}

}  // extern "C"
