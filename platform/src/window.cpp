// window.cpp: window classes, windows, sent messages, default processing,
// focus and injected input.
//
// WM_CREATE carries lParam 0: a 32-bit LPARAM cannot hold a pointer here,
// so the lpParam of CreateWindow is kept with the window instead
// (internal::GetCreationParam). Destroying a window sends it WM_DESTROY
// while its children still exist, then destroys its children and owned
// pop-ups, then sends WM_NCDESTROY, ends its timers, frees its DCs and
// removes its queued messages.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>
#include <strings.h>

#include "core.h"
#include "vantik/style.hpp"

namespace vk::platform::internal {

namespace {

std::shared_ptr<WindowClass> FindClass(LPCSTR name) {
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  for (const auto& c : S().classes)
    if (strcasecmp(c->name.c_str(), name) == 0) return c;
  return nullptr;
}

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

void Unlink(Window& w) {
  State& s = S();
  auto drop = [&](std::vector<HWND>& list) { list.erase(std::remove(list.begin(), list.end(), w.handle), list.end()); };
  if (Window* p = FindWindow(w.parent); p && (w.style & WS_CHILD)) drop(p->children);
  drop(s.topLevels);
}

// The window a child lies in; nullptr for a window that is no child. A
// parent is made before its children and goes after them, so the walk up
// ends.
Window* ParentOf(const Window& w) { return (w.style & WS_CHILD) ? FindWindow(w.parent) : nullptr; }

// Every window's client pixels together stay within kMaxPixels, the size of
// the largest bitmap, whatever sizes are asked for: a dialog template of a
// few hundred bytes may ask for 255 controls of the largest size each, many
// gigabytes. Sizes are checked by their frame, which holds the client area.
// True if a window of w x h pixels fits beside every other window's surface
// (`hwnd`'s own is left out, since a resize replaces it).
bool SurfaceFits(HWND hwnd, int64_t w, int64_t h) {
  int64_t others = Window::allSurfacePixels;
  if (const Window* self = FindWindow(hwnd)) others -= static_cast<int64_t>(self->surfaceWidth) * self->surfaceHeight;
  return others + w * h <= kMaxPixels;
}

// The window that keys go to when none has the focus: the topmost visible
// and enabled top-level window.
HWND ActiveWindow() {
  const auto& tops = S().topLevels;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if (Window* w = FindWindow(*it); w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && !w->destroying)
      return *it;
  return 0;
}

// Whether a transparent window shows what lies beneath it at (x, y) of its
// frame: a point there is not on it.
bool SeeThroughAt(const Window& w, int x, int y) {
  if (!w.transparent) return false;
  const RECT in = FrameInsets(w);
  const int64_t sx = x - in.left, sy = y - in.top;
  if (sx < 0 || sy < 0 || sx >= w.surfaceWidth || sy >= w.surfaceHeight) return false;
  if (w.surfaceUnmade) return w.surfaceFill == style::kTransparentPixel;
  return w.surface[static_cast<size_t>(sy * w.surfaceWidth + sx)] == style::kTransparentPixel;
}

// The deepest visible window under screen point (x, y), or 0.
HWND HitTest(int x, int y) {
  State& s = S();
  for (auto it = s.topLevels.rbegin(); it != s.topLevels.rend(); ++it) {
    Window* w = FindWindow(*it);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if (IsIconicWindow(*w)) {
      // Only its bar is on the screen.
      const RECT bar = IconRect(*w);
      if (x >= bar.left && x < bar.right && y >= bar.top && y < bar.bottom) return *it;
      continue;
    }
    if (x < w->rect.left || x >= w->rect.right || y < w->rect.top || y >= w->rect.bottom) continue;
    HWND hit = *it;
    // Descend into children, topmost first, through client coordinates.
    for (;;) {
      Window* cur = FindWindow(hit);
      POINT o = ClientOriginOnScreen(hit);
      RECT c = ClientRectOf(*cur);
      int cx = x - o.x, cy = y - o.y;
      if (cx < 0 || cy < 0 || cx >= c.right - c.left || cy >= c.bottom - c.top) break;
      HWND next = 0;
      for (auto ch = cur->children.rbegin(); ch != cur->children.rend(); ++ch) {
        Window* k = FindWindow(*ch);
        if (k && (k->style & WS_VISIBLE) && cx >= k->rect.left && cx < k->rect.right && cy >= k->rect.top &&
            cy < k->rect.bottom && !SeeThroughAt(*k, cx - k->rect.left, cy - k->rect.top)) {
          next = *ch;
          break;
        }
      }
      if (!next) break;
      hit = next;
    }
    return hit;
  }
  return 0;
}

bool EnabledChain(HWND h) {
  for (Window* w = FindWindow(h); w; w = ParentOf(*w))
    if (w->style & WS_DISABLED) return false;
  return true;
}

void Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { PostMessage(hwnd, msg, wp, lp); }

}  // namespace

bool IsIconicWindow(const Window& w) { return (w.style & WS_MINIMIZE) && !(w.style & WS_CHILD); }

RECT IconRect(const Window& w) {
  const int64_t x = static_cast<int64_t>(w.iconSlot) * (kIconWidth + 2), y = S().screenHeight - kIconHeight;
  return {Clamp16(x), Clamp16(y), Clamp16(x + kIconWidth), Clamp16(y + kIconHeight)};
}

RECT MinimizeBox(const Window& w) {
  if ((w.style & WS_CHILD) || !(w.style & WS_MINIMIZEBOX) || (w.style & WS_CAPTION) != WS_CAPTION || IsIconicWindow(w))
    return RECT{};
  const int f = FrameInsets(w.style, w.isDialog).left, side = kCaptionHeight - 1;
  int right = w.rect.right - f;
  if (w.style & WS_MAXIMIZEBOX) right -= side + 1;
  const int top = w.rect.top + f;
  return {Clamp16(right - side), Clamp16(top), Clamp16(right), Clamp16(top + side)};
}

RECT IconRestoreBox(const Window& w) {
  const RECT bar = IconRect(w);
  return {static_cast<int16_t>(bar.right - kCaptionHeight), static_cast<int16_t>(bar.top + 1),
          static_cast<int16_t>(bar.right - 1), static_cast<int16_t>(bar.bottom - 1)};
}

int16_t KeyStateOf(LPARAM lp, int16_t virtualKey) {
  const bool down = (virtualKey == VK_SHIFT && (lp & kShiftBit)) || (virtualKey == VK_CONTROL && (lp & kCtrlBit)) ||
                    (virtualKey == VK_MENU && (lp & (1 << 29)));
  return down ? static_cast<int16_t>(0x8000) : 0;
}

namespace {

// The mouse on a minimized window's bar: a press takes the focus to it, a
// second press soon after (a double click) or a press on its restore box
// restores it.
void PressIconic(HWND hwnd, int x, int y, vk::platform::MouseAction action) {
  State& s = S();
  Window* w = FindWindow(hwnd);
  if (!w || action != vk::platform::MouseAction::Down) return;
  const RECT box = IconRestoreBox(*w);
  const bool onBox = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
  const bool second = s.iconPressed == hwnd && Now64() - s.iconPressedAt <= kDoubleClickMs;
  s.iconPressed = hwnd;
  s.iconPressedAt = Now64();
  SetFocus(hwnd);
  if (!onBox && !second) return;
  s.iconPressed = 0;
  SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
}

}  // namespace

void DeliverRawMouse(const MSG& m) {
  const int x = static_cast<int16_t>(LOWORD(m.lParam)), y = static_cast<int16_t>(HIWORD(m.lParam));
  HWND target = GetCapture();
  if (!target) {
    target = HitTest(x, y);
    if (!target || !EnabledChain(target)) return;
    if (Window* w = FindWindow(target); w && IsIconicWindow(*w)) {
      PressIconic(target, x, y, static_cast<vk::platform::MouseAction>(m.wParam));
      return;
    }
    const bool press = static_cast<vk::platform::MouseAction>(m.wParam) == vk::platform::MouseAction::Down;
    if (press && MenuBarPress(target, x, y)) return;
    if (const Window* w = FindWindow(target); press && w) {
      // A press on the minimize box of a caption minimizes its window.
      const RECT box = MinimizeBox(*w);
      if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) {
        SendMessage(target, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return;
      }
    }
  }
  const POINT o = ClientOriginOnScreen(target);
  const LPARAM lp = MAKELONG(static_cast<int16_t>(x - o.x), static_cast<int16_t>(y - o.y));
  switch (static_cast<vk::platform::MouseAction>(m.wParam)) {
    case vk::platform::MouseAction::Down: SendMessage(target, WM_LBUTTONDOWN, MK_LBUTTON, lp); break;
    case vk::platform::MouseAction::Up: SendMessage(target, WM_LBUTTONUP, 0, lp); break;
    case vk::platform::MouseAction::Move: SendMessage(target, WM_MOUSEMOVE, 0, lp); break;
  }
}

RECT FrameInsets(DWORD style, bool isDialog) {
  int f = 0;
  if ((isDialog && (style & DS_MODALFRAME)) || (style & WS_THICKFRAME) ||
      ((style & WS_DLGFRAME) && !(style & WS_BORDER)))
    f = 4;
  else if (style & WS_BORDER)
    f = 1;
  const int caption = (style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
  return {static_cast<int16_t>(f), static_cast<int16_t>(f + caption), static_cast<int16_t>(f),
          static_cast<int16_t>(f)};
}

RECT FrameInsets(const Window& w) {
  RECT in = FrameInsets(w.style, w.isDialog);
  if (w.hasMenu) in.top = static_cast<int16_t>(in.top + kMenuBarHeight);
  return in;
}

RECT ClientRectOf(const Window& w) {
  RECT in = FrameInsets(w);
  RECT c{Clamp16(w.rect.left + in.left), Clamp16(w.rect.top + in.top), Clamp16(w.rect.right - in.right),
         Clamp16(w.rect.bottom - in.bottom)};
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

// How much memory a surface that shrinks may keep beyond its pixels; past
// it the surface is made anew at its size.
constexpr size_t kShrinkSlack = 1 << 20;

void ResizeSurface(Window& w) {
  RECT c = ClientRectOf(w);
  int nw = c.right - c.left, nh = c.bottom - c.top;
  if (static_cast<int64_t>(nw) * nh > kMaxPixels) nw = nh = 0;  // refused at creation; never reached
  if (nw == w.surfaceWidth && nh == w.surfaceHeight) return;
  bool hollow = true;
  uint32_t bg = BrushPixel(w.cls ? w.cls->background : 0, &hollow);
  if (hollow) bg = 0xFFFFFF;
  const size_t pixels = static_cast<size_t>(nw) * nh;
  const bool smaller = nw <= w.surfaceWidth && nh <= w.surfaceHeight;
  const bool hadNone = w.surfaceWidth == 0 || w.surfaceHeight == 0;
  if (hadNone || (w.surfaceUnmade && w.surfaceFill == bg)) {
    // Every pixel at the new size is the background: none to make yet.
    std::vector<uint32_t>().swap(w.surface);
    w.surfaceUnmade = true;
    w.surfaceFill = bg;
  } else {
    // Pixels to keep (made now if they were all of an older background).
    SurfacePixels(w);
    if (smaller && (w.surface.capacity() - pixels) * sizeof(uint32_t) <= kShrinkSlack) {
      // Smaller both ways: the rows move up in the memory the surface has,
      // as new memory would be fresh pages for every pixel. Row 0 stays
      // where it is; each row moves to before where it was.
      uint32_t* const p = w.surface.data();
      for (int y = 1; nw > 0 && y < nh; ++y)
        std::memmove(p + static_cast<size_t>(y) * nw, p + static_cast<size_t>(y) * w.surfaceWidth,
                     static_cast<size_t>(nw) * sizeof(uint32_t));
      w.surface.resize(pixels);
    } else {
      std::vector<uint32_t> next(pixels, bg);
      // A surface with no columns has no pixels (its data() may be null), so
      // there is nothing to keep from it or room to keep anything in.
      const int keep = std::min(nw, w.surfaceWidth);
      const uint32_t* const p = w.surface.data();
      for (int y = 0; keep > 0 && y < std::min(nh, w.surfaceHeight); ++y)
        std::memcpy(next.data() + static_cast<size_t>(y) * nw, p + static_cast<size_t>(y) * w.surfaceWidth,
                    static_cast<size_t>(keep) * sizeof(uint32_t));
      w.surface = std::move(next);
    }
  }
  Window::allSurfacePixels += static_cast<int64_t>(nw) * nh - static_cast<int64_t>(w.surfaceWidth) * w.surfaceHeight;
  w.surfaceWidth = nw;
  w.surfaceHeight = nh;
  MarkScreenDirty();
}

uint32_t* SurfacePixels(Window& w) {
  if (w.surfaceUnmade) {
    w.surface.assign(static_cast<size_t>(w.surfaceWidth) * w.surfaceHeight, w.surfaceFill);
    w.surfaceUnmade = false;
  }
  return w.surface.empty() ? nullptr : w.surface.data();
}

POINT ClientOriginOnScreen(HWND hwnd) {
  int64_t x = 0, y = 0;
  for (Window* w = FindWindow(hwnd); w; w = ParentOf(*w)) {
    RECT c = ClientRectOf(*w);
    x += c.left;
    y += c.top;
  }
  return {Clamp16(x), Clamp16(y)};
}

bool IsShown(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  if (!w) return false;
  for (; w; w = ParentOf(*w))
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

void DestroyAllWindows() {
  State& s = S();
  while (!s.topLevels.empty()) {
    HWND h = s.topLevels.back();
    if (!DestroyWindow(h)) s.topLevels.pop_back();  // already being destroyed: drop it
  }
  // Anything left (a child whose parent vanished mid-destruction) goes too.
  std::vector<HANDLE> rest;
  s.handles.ForEach([&](const Object& o) {
    if (o.kind == Kind::Window) rest.push_back(o.handle);
  });
  for (HANDLE h : rest) s.handles.Remove(h);
  s.classes.clear();
  s.focus = 0;
  s.capture = 0;
}

void ForgetModuleClasses(HINSTANCE module) {
  State& s = S();
  std::vector<HWND> doomed;
  s.handles.ForEach([&](const Object& o) {
    if (o.kind == Kind::Window) {
      const auto& w = static_cast<const Window&>(o);
      if (w.cls && w.cls->instance == module) doomed.push_back(o.handle);
    }
  });
  for (HWND h : doomed) DestroyWindow(h);
  s.classes.erase(std::remove_if(s.classes.begin(), s.classes.end(),
                                 [&](const auto& c) { return c->instance == module; }),
                  s.classes.end());
}

HWND TopLevelOf(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  while (w && (w->style & WS_CHILD)) w = FindWindow(w->parent);
  return w ? w->handle : 0;
}

bool IsInSubtree(HWND hwnd, HWND root) {
  for (Window* w = FindWindow(hwnd); w; w = ParentOf(*w))
    if (w->handle == root) return true;
  return false;
}

bool GetWindowInfo(HWND hwnd, WindowInfo* info) {
  Window* w = FindWindow(hwnd);
  if (!w || !info) return false;
  info->hwnd = hwnd;
  info->parent = (w->style & WS_CHILD) ? w->parent : w->owner;
  info->instance = w->instance;
  info->className = w->cls ? w->cls->name : std::string();
  info->style = w->style;
  info->id = w->id;
  info->rect = w->rect;
  info->client = ClientRectOf(*w);
  info->visible = (w->style & WS_VISIBLE) != 0;
  info->enabled = !(w->style & WS_DISABLED);
  info->isDialog = w->isDialog;
  info->dialogUnits = w->dialogUnits;
  return true;
}

std::vector<HWND> GetChildWindows(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  return w ? w->children : std::vector<HWND>{};
}

std::vector<HWND> GetTopLevelWindows() { return S().topLevels; }

bool SetWindowDialogInfo(HWND hwnd, bool isDialog, const RECT& dialogUnits) {
  Window* w = FindWindow(hwnd);
  if (!w) return false;
  w->isDialog = isDialog;
  w->dialogUnits = dialogUnits;
  ResizeSurface(*w);
  MarkScreenDirty();
  return true;
}

void* GetCreationParam(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  return w ? w->createParam : nullptr;
}

}  // namespace vk::platform::internal

using namespace vk::platform::internal;
namespace vkp = vk::platform;

extern "C" {

ATOM RegisterClass(const WNDCLASS* wc) {
  EnsureStarted();
  State& s = S();
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) return 0;
  size_t len = strnlen(wc->lpszClassName, 256);
  if (len == 0 || len >= 256) return 0;
  if (wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > 1024 || wc->cbWndExtra > 1024) return 0;
  if (FindClass(wc->lpszClassName)) return 0;
  auto c = std::make_shared<WindowClass>();
  c->atom = s.nextAtom;
  s.nextAtom = s.nextAtom == 0xFFFF ? 0xC000 : s.nextAtom + 1;
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->background = wc->hbrBackground;
  s.classes.push_back(c);
  return c->atom;
}

BOOL UnregisterClass(LPCSTR lpszClassName, HINSTANCE hInstance) {
  State& s = S();
  auto c = FindClass(lpszClassName);
  if (!c || c->instance != hInstance || c->instance == 0 || c->windows > 0) return FALSE;
  s.classes.erase(std::remove(s.classes.begin(), s.classes.end(), c), s.classes.end());
  return TRUE;
}

HWND CreateWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int16_t x, int16_t y, int16_t nWidth,
                  int16_t nHeight, HWND hwndParent, HMENU hMenu, HINSTANCE hInstance, void* lpParam) {
  EnsureStarted();
  State& s = S();
  auto cls = FindClass(lpszClassName);
  if (!cls) return 0;
  const bool child = (dwStyle & WS_CHILD) != 0;
  if (child && !FindWindow(hwndParent)) return 0;
  if (!child && hwndParent && !FindWindow(hwndParent)) return 0;
  if (nWidth < 0) nWidth = 0;
  if (nHeight < 0) nHeight = 0;
  if (!SurfaceFits(0, nWidth, nHeight)) return 0;
  auto w = std::make_unique<Window>();
  w->cls = cls;
  w->proc = cls->proc;
  w->style = dwStyle;
  w->parent = child ? hwndParent : 0;
  w->owner = child ? 0 : hwndParent;
  w->rect = {x, y, Clamp16(static_cast<int64_t>(x) + nWidth), Clamp16(static_cast<int64_t>(y) + nHeight)};
  if (lpszWindowName && !IS_INTRESOURCE(lpszWindowName)) w->text.assign(lpszWindowName, strnlen(lpszWindowName, 32767));
  w->id = child ? static_cast<int16_t>(hMenu) : 0;
  w->instance = hInstance;
  w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
  w->createParam = lpParam;
  w->moduleInstance = InstanceForNewWindow(cls->instance);
  w->needsPaint = w->needsErase = true;
  S().paintMaybePending = true;
  Window* raw = w.get();
  ResizeSurface(*raw);
  HWND h = s.handles.Add(std::move(w));
  if (!h) return 0;
  if (child)
    FindWindow(hwndParent)->children.push_back(h);
  else
    s.topLevels.push_back(h);
  ++cls->windows;
  MarkScreenDirty();
  if (SendMessage(h, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(h);
    return 0;
  }
  return IsWindow(h) ? h : 0;
}

BOOL DestroyWindow(HWND hwnd) {
  State& s = S();
  Window* w = FindWindow(hwnd);
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  const bool wasShown = IsShown(hwnd);
  if (s.focus && IsInSubtree(s.focus, hwnd)) s.focus = 0;
  if (s.capture && IsInSubtree(s.capture, hwnd)) s.capture = 0;
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  // Children, topmost first, then the pop-ups this window owns.
  while ((w = FindWindow(hwnd)) && !w->children.empty()) {
    HWND c = w->children.back();
    if (!DestroyWindow(c)) w->children.pop_back();
  }
  std::vector<HWND> owned;
  for (HWND t : s.topLevels)
    if (Window* o = FindWindow(t); o && o->owner == hwnd) owned.push_back(t);
  for (HWND t : owned) DestroyWindow(t);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  RemoveTimersOf(hwnd);
  ReleaseDcsOf(hwnd);
  ForgetMenuOf(hwnd);
  std::erase_if(s.queue, [&](const MSG& m) { return m.hwnd == hwnd; });
  if (s.focus && IsInSubtree(s.focus, hwnd)) s.focus = 0;
  if ((w = FindWindow(hwnd))) {
    Unlink(*w);
    if (w->cls) --w->cls->windows;
    s.handles.Remove(hwnd);
  }
  if (wasShown) MarkScreenDirty();
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return FindWindow(hwnd) != nullptr; }

HWND GetParent(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  if (!w) return 0;
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

BOOL MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t nWidth, int16_t nHeight, BOOL fRepaint) {
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  if (nWidth < 0) nWidth = 0;
  if (nHeight < 0) nHeight = 0;
  if (!SurfaceFits(hwnd, nWidth, nHeight)) return FALSE;
  const RECT old = w->rect;
  w->rect = {x, y, Clamp16(static_cast<int64_t>(x) + nWidth), Clamp16(static_cast<int64_t>(y) + nHeight)};
  ResizeSurface(*w);
  MarkScreenDirty();
  RECT c = ClientRectOf(*w);
  const bool moved = old.left != w->rect.left || old.top != w->rect.top;
  const bool sized = (old.right - old.left) != nWidth || (old.bottom - old.top) != nHeight;
  if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELONG(c.left, c.top));
  if (sized && IsWindow(hwnd)) SendMessage(hwnd, WM_SIZE, 0, MAKELONG(c.right - c.left, c.bottom - c.top));
  if (fRepaint && IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND hwndInsertAfter, int16_t x, int16_t y, int16_t cx, int16_t cy, UINT fuFlags) {
  State& s = S();
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  Window* parent = ParentOf(*w);
  std::vector<HWND>& siblings = parent ? parent->children : s.topLevels;
  const bool restack = !(fuFlags & SWP_NOZORDER) && hwndInsertAfter != hwnd;
  if (restack && hwndInsertAfter != HWND_TOP && hwndInsertAfter != HWND_BOTTOM &&
      std::find(siblings.begin(), siblings.end(), hwndInsertAfter) == siblings.end())
    return FALSE;
  if ((fuFlags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
    const RECT r = w->rect;
    const int16_t nx = (fuFlags & SWP_NOMOVE) ? r.left : x, ny = (fuFlags & SWP_NOMOVE) ? r.top : y;
    const int16_t nw = (fuFlags & SWP_NOSIZE) ? static_cast<int16_t>(r.right - r.left) : cx;
    const int16_t nh = (fuFlags & SWP_NOSIZE) ? static_cast<int16_t>(r.bottom - r.top) : cy;
    if (!MoveWindow(hwnd, nx, ny, nw, nh, (fuFlags & SWP_NOREDRAW) ? FALSE : TRUE)) return FALSE;
  }
  if (!restack) return TRUE;
  // The lists run bottom to top; the window moves as one entry.
  if (!(w = FindWindow(hwnd))) return TRUE;
  parent = ParentOf(*w);
  std::vector<HWND>& list = parent ? parent->children : s.topLevels;
  const auto at = std::find(list.begin(), list.end(), hwnd);
  if (at == list.end()) return TRUE;
  list.erase(at);
  if (hwndInsertAfter == HWND_TOP) {
    list.push_back(hwnd);
  } else if (hwndInsertAfter == HWND_BOTTOM) {
    list.insert(list.begin(), hwnd);
  } else {
    // Just below the sibling named.
    const auto below = std::find(list.begin(), list.end(), hwndInsertAfter);
    list.insert(below, hwnd);
  }
  MarkScreenDirty();
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

HWND SetParent(HWND hwndChild, HWND hwndNewParent) {
  Window* w = FindWindow(hwndChild);
  Window* to = FindWindow(hwndNewParent);
  if (!w || !to || !(w->style & WS_CHILD) || w->destroying || to->destroying || IsInSubtree(hwndNewParent, hwndChild))
    return 0;
  const HWND old = w->parent;
  if (old == hwndNewParent) return old;
  if (Window* p = FindWindow(old)) std::erase(p->children, hwndChild);
  w->parent = hwndNewParent;
  to->children.push_back(hwndChild);
  MarkScreenDirty();
  return old;
}

void ClientToScreen(HWND hwnd, POINT* lppt) {
  if (!lppt || !FindWindow(hwnd)) return;
  const POINT o = ClientOriginOnScreen(hwnd);
  *lppt = {Clamp16(int64_t{lppt->x} + o.x), Clamp16(int64_t{lppt->y} + o.y)};
}

void ScreenToClient(HWND hwnd, POINT* lppt) {
  if (!lppt || !FindWindow(hwnd)) return;
  const POINT o = ClientOriginOnScreen(hwnd);
  *lppt = {Clamp16(int64_t{lppt->x} - o.x), Clamp16(int64_t{lppt->y} - o.y)};
}

namespace {

void Minimize(HWND hwnd) {
  State& s = S();
  Window* w = FindWindow(hwnd);
  if (!w || (w->style & WS_CHILD) || IsIconicWindow(*w)) return;
  // The first free place in the row.
  std::vector<int> taken;
  for (HWND t : s.topLevels)
    if (Window* o = FindWindow(t); o && o != w && IsIconicWindow(*o)) taken.push_back(o->iconSlot);
  w->iconSlot = 0;
  while (std::find(taken.begin(), taken.end(), w->iconSlot) != taken.end()) ++w->iconSlot;
  w->style |= WS_MINIMIZE;
  MarkScreenDirty();
  if (s.capture && IsInSubtree(s.capture, hwnd)) s.capture = 0;
  // The keys go to the window itself now.
  if (s.focus && s.focus != hwnd && IsInSubtree(s.focus, hwnd)) {
    const HWND was = s.focus;
    SetFocus(hwnd);
    if ((w = FindWindow(hwnd))) w->iconFocus = was;
  }
}

void Restore(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  if (!w || !IsIconicWindow(*w)) return;
  w->style &= ~static_cast<DWORD>(WS_MINIMIZE);
  const HWND back = std::exchange(w->iconFocus, 0);
  MarkScreenDirty();
  if (S().focus == hwnd && back && IsInSubtree(back, hwnd) && IsShown(back) && EnabledChain(back)) SetFocus(back);
}

}  // namespace

BOOL IsIconic(HWND hwnd) {
  const Window* w = FindWindow(hwnd);
  return w && IsIconicWindow(*w);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* p) {
  const Window* w = FindWindow(hwnd);
  if (!w || !p) return FALSE;
  *p = {};
  p->length = sizeof *p;
  p->showCmd = IsIconicWindow(*w) ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
  const RECT bar = IconRect(*w);
  p->ptMinPosition = POINT{bar.left, bar.top};
  p->rcNormalPosition = w->rect;
  return TRUE;
}

BOOL ShowWindow(HWND hwnd, int16_t nCmdShow) {
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  if (nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED) Minimize(hwnd);
  if (nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL) Restore(hwnd);
  if (!(w = FindWindow(hwnd))) return FALSE;
  const bool was = (w->style & WS_VISIBLE) != 0;
  const bool show = nCmdShow != SW_HIDE;
  if (was != show) {
    if (show)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    MarkScreenDirty();
    SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    if (!show && S().focus && IsInSubtree(S().focus, hwnd)) S().focus = 0;
    if (!show && S().capture && IsInSubtree(S().capture, hwnd)) S().capture = 0;
  }
  return was ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL fEnable) {
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  const bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (wasDisabled == !fEnable) return wasDisabled;
  if (fEnable)
    w->style &= ~static_cast<DWORD>(WS_DISABLED);
  else
    w->style |= WS_DISABLED;
  MarkScreenDirty();
  if (!fEnable && S().focus && IsInSubtree(S().focus, hwnd)) SetFocus(0);
  if (!fEnable && S().capture && IsInSubtree(S().capture, hwnd)) S().capture = 0;
  SendMessage(hwnd, WM_ENABLE, fEnable ? 1 : 0, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL IsWindowVisible(HWND hwnd) { return IsShown(hwnd); }

void SetWindowText(HWND hwnd, LPCSTR lpsz) {
  Window* w = FindWindow(hwnd);
  if (!w) return;
  w->text = (lpsz && !IS_INTRESOURCE(lpsz)) ? std::string(lpsz, strnlen(lpsz, 32767)) : std::string();
  MarkScreenDirty();
  // A pointer does not fit in a 32-bit LPARAM, so the text is stored first
  // and WM_SETTEXT (lParam 0) only tells the window to show its new text.
  SendMessage(hwnd, WM_SETTEXT, 0, 0);
}

int16_t GetWindowText(HWND hwnd, LPSTR lpsz, int16_t cbMax) {
  Window* w = FindWindow(hwnd);
  if (!w || !lpsz || cbMax <= 0) return 0;
  size_t n = std::min(w->text.size(), static_cast<size_t>(cbMax - 1));
  std::memcpy(lpsz, w->text.data(), n);
  lpsz[n] = 0;
  return static_cast<int16_t>(n);
}

void GetClientRect(HWND hwnd, RECT* lprc) {
  Window* w = FindWindow(hwnd);
  if (!lprc) return;
  if (!w) {
    *lprc = {};
    return;
  }
  RECT c = ClientRectOf(*w);
  *lprc = {0, 0, static_cast<int16_t>(c.right - c.left), static_cast<int16_t>(c.bottom - c.top)};
}

void GetWindowRect(HWND hwnd, RECT* lprc) {
  Window* w = FindWindow(hwnd);
  if (!lprc) return;
  if (!w) {
    *lprc = {};
    return;
  }
  if (IsIconicWindow(*w)) {
    *lprc = IconRect(*w);
    return;
  }
  // Screen coordinates: the parent's client origin plus the frame rectangle.
  POINT o = (w->style & WS_CHILD) ? ClientOriginOnScreen(w->parent) : POINT{0, 0};
  *lprc = {Clamp16(o.x + w->rect.left), Clamp16(o.y + w->rect.top), Clamp16(o.x + w->rect.right),
           Clamp16(o.y + w->rect.bottom)};
}

}  // extern "C"

namespace {

// Reads, and with `set` replaces, the T at byte `offset` of a window's
// extra bytes; the old value, or 0 if it would not lie inside them.
template <class T>
T ExtraValue(Window& w, int16_t offset, const T* set) {
  if (offset < 0 || static_cast<size_t>(offset) + sizeof(T) > w.extra.size()) return 0;
  T old;
  std::memcpy(&old, w.extra.data() + offset, sizeof(T));
  if (set) std::memcpy(w.extra.data() + offset, set, sizeof(T));
  return old;
}

}  // namespace

extern "C" {

LONG GetWindowLong(HWND hwnd, int16_t nOffset) {
  Window* w = FindWindow(hwnd);
  if (!w) return 0;
  if (nOffset == GWL_STYLE) return static_cast<LONG>(w->style);
  return ExtraValue<LONG>(*w, nOffset, nullptr);
}

LONG SetWindowLong(HWND hwnd, int16_t nOffset, LONG nVal) {
  Window* w = FindWindow(hwnd);
  if (!w) return 0;
  if (nOffset == GWL_STYLE) {
    LONG old = static_cast<LONG>(w->style);
    w->style = static_cast<DWORD>(nVal);
    ResizeSurface(*w);
    MarkScreenDirty();
    return old;
  }
  return ExtraValue<LONG>(*w, nOffset, &nVal);
}

WORD GetWindowWord(HWND hwnd, int16_t nOffset) {
  Window* w = FindWindow(hwnd);
  if (!w) return 0;
  if (nOffset == GWW_ID) return static_cast<WORD>(w->id);
  if (nOffset == GWW_HINSTANCE) return w->instance;
  if (nOffset == GWW_HWNDPARENT) return GetParent(hwnd);
  return ExtraValue<WORD>(*w, nOffset, nullptr);
}

WORD SetWindowWord(HWND hwnd, int16_t nOffset, WORD wVal) {
  Window* w = FindWindow(hwnd);
  if (!w) return 0;
  if (nOffset == GWW_ID) {
    WORD old = static_cast<WORD>(w->id);
    w->id = static_cast<int16_t>(wVal);
    return old;
  }
  return ExtraValue<WORD>(*w, nOffset, &wVal);
}

HWND SetFocus(HWND hwnd) {
  State& s = S();
  if (hwnd && (!FindWindow(hwnd) || !EnabledChain(hwnd))) return 0;
  if (Window* top = FindWindow(TopLevelOf(hwnd)); top && top->handle != hwnd && IsIconicWindow(*top)) {
    // Inside a minimized window: it keeps the keys, and the window inside
    // gets them when it is restored.
    top->iconFocus = hwnd;
    hwnd = top->handle;
  }
  HWND old = s.focus;
  if (old == hwnd) return old;
  s.focus = hwnd;
  if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
  // The new focus may have been taken away again by WM_KILLFOCUS.
  if (hwnd && s.focus == hwnd && IsWindow(hwnd)) SendMessage(hwnd, WM_SETFOCUS, old, 0);
  MarkScreenDirty();
  return old;
}

HWND GetFocus(void) { return IsWindow(S().focus) ? S().focus : 0; }

HWND SetCapture(HWND hwnd) {
  State& s = S();
  const HWND old = GetCapture();
  s.capture = (hwnd && FindWindow(hwnd)) ? hwnd : 0;
  return old;
}

void ReleaseCapture(void) { S().capture = 0; }

HWND GetCapture(void) { return IsWindow(S().capture) ? S().capture : 0; }

HWND GetDlgItem(HWND hDlg, int16_t nIDDlgItem) {
  Window* w = FindWindow(hDlg);
  if (!w) return 0;
  for (HWND c : w->children)
    if (Window* k = FindWindow(c); k && k->id == nIDDlgItem) return c;
  return 0;
}

void InvalidateRect(HWND hwnd, const RECT*, BOOL fErase) {
  Window* w = FindWindow(hwnd);
  if (!w) return;
  w->needsPaint = true;
  S().paintMaybePending = true;
  if (fErase) w->needsErase = true;
}

void UpdateWindow(HWND hwnd) {
  Window* w = FindWindow(hwnd);
  if (!w || !w->needsPaint) return;
  const bool erase = w->needsErase;
  w->needsPaint = w->needsErase = false;
  if (erase) {
    HDC dc = GetDC(hwnd);
    SendMessage(hwnd, WM_ERASEBKGND, dc, 0);
    ReleaseDC(hwnd, dc);
  }
  if (IsWindow(hwnd)) SendMessage(hwnd, WM_PAINT, 0, 0);
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = FindWindow(hwnd);
  if (!w || !w->proc) return 0;
  WNDPROC proc = w->proc;
  if (!w->moduleInstance) return proc(hwnd, msg, wp, lp);
  const InstanceScope scope(w->moduleInstance);
  return proc(hwnd, msg, wp, lp);
}

LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!lpPrevWndFunc || !IsWindow(hwnd)) return 0;
  return lpPrevWndFunc(hwnd, msg, wp, lp);
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM) {
  Window* w = FindWindow(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
      if ((wp & 0xFFF0) == SC_MINIMIZE) ShowWindow(hwnd, SW_MINIMIZE);
      if ((wp & 0xFFF0) == SC_RESTORE) ShowWindow(hwnd, SW_RESTORE);
      return 0;
    case WM_KEYDOWN:
      // Enter on a minimized window restores it.
      if (wp == VK_RETURN && IsIconicWindow(*w)) SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
      return 0;
    case WM_SYSKEYDOWN: {
      // Alt+F5 restores a minimized window and Alt+F9 minimizes one that
      // has a minimize box, wherever the focus is inside it.
      const HWND top = TopLevelOf(hwnd);
      const Window* t = FindWindow(top);
      if (wp == VK_F5 && t && IsIconicWindow(*t)) {
        SendMessage(top, WM_SYSCOMMAND, SC_RESTORE, 0);
        return 0;
      }
      if (wp == VK_F9 && t && (t->style & WS_MINIMIZEBOX) && !IsIconicWindow(*t)) {
        SendMessage(top, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return 0;
      }
      // Alt with a mnemonic letter opens that menu of the menu bar.
      if (t && !IsIconicWindow(*t) && MenuBarKey(hwnd, wp)) return 0;
      // Alt+F4 closes the top-level window, wherever the focus is inside it.
      if (wp != VK_F4) return 0;
      SendMessage(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_ERASEBKGND: {
      if (!w->cls || !w->cls->background) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(static_cast<HDC>(wp), &r, w->cls->background);
      return 1;
    }
    case WM_GETDLGCODE:
      return 0;
    default:
      return 0;
  }
}

}  // extern "C"

namespace vk::platform {

void InjectKey(uint16_t virtualKey, uint8_t modifiers, char ch) {
  EnsureStarted();
  State& s = S();
  if (s.keyFilter && s.keyFilter(virtualKey, modifiers, ch)) return;
  InjectFormKey(virtualKey, modifiers, ch);
}

void InjectFormKey(uint16_t virtualKey, uint8_t modifiers, char ch) {
  EnsureStarted();
  HWND target = GetFocus();
  if (!target) target = ActiveWindow();
  if (!target) return;
  const bool alt = (modifiers & kAlt) != 0;
  // lParam: repeat count 1; bit 29 says Alt was down; bits 30 and 31 mark a
  // key going up.
  // Shift and Ctrl ride in two of the bits the platform leaves unused
  // (25 and 26), so that GetKeyState answers for the key being handled.
  const LPARAM down = 1 | (alt ? (1 << 29) : 0) | ((modifiers & kShift) ? kShiftBit : 0) |
                      ((modifiers & kCtrl) ? kCtrlBit : 0);
  const LPARAM up = static_cast<LPARAM>(static_cast<DWORD>(down) | 0xC0000000u);
  Post(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, down);
  if (ch) Post(target, alt ? WM_SYSCHAR : WM_CHAR, static_cast<BYTE>(ch), down);
  Post(target, alt ? WM_SYSKEYUP : WM_KEYUP, virtualKey, up);
}

void InjectMouse(int x, int y, MouseAction action) {
  EnsureStarted();
  if (action == MouseAction::Down) {
    HWND hit = HitTest(x, y);
    if (!hit || !EnabledChain(hit)) return;
    // A press raises its top-level window.
    const HWND top = TopLevelOf(hit);
    auto& tops = S().topLevels;
    if (auto it = std::find(tops.begin(), tops.end(), top); it != tops.end() && it + 1 != tops.end()) {
      tops.erase(it);
      tops.push_back(top);
      MarkScreenDirty();
    }
  }
  Post(0, kRawMouseMessage, static_cast<WPARAM>(action),
       MAKELONG(static_cast<int16_t>(std::clamp(x, -32768, 32767)), static_cast<int16_t>(std::clamp(y, -32768, 32767))));
}

void InjectClick(int x, int y) {
  EnsureStarted();
  HWND hit = HitTest(x, y);
  if (!hit || !EnabledChain(hit)) return;
  InjectMouse(x, y, MouseAction::Down);
  InjectMouse(x, y, MouseAction::Up);
}

void SetKeyFilter(KeyFilter filter) { S().keyFilter = std::move(filter); }

bool SetWindowTransparent(HWND hwnd, bool transparent) {
  Window* w = internal::FindWindow(hwnd);
  if (!w) return false;
  if (w->transparent != transparent) MarkScreenDirty();
  w->transparent = transparent;
  return true;
}

WNDPROC SubclassWindow(HWND hwnd, WNDPROC proc) {
  Window* w = internal::FindWindow(hwnd);
  if (!w || !proc) return nullptr;
  return std::exchange(w->proc, proc);
}

}  // namespace vk::platform
