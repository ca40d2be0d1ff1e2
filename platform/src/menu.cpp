// menu.cpp: menus: a window's menu bar and the pop-up menus that open from
// it.
//
// A menu is a list of items (a text with its mnemonic, a command id or a
// pop-up menu of its own, greyed, checked, or a separator line). A window
// with a menu (SetMenu) has a menu bar in its frame, below the caption bar:
// white, the top-level items across it in the system font. A click on an
// item, or Alt with its mnemonic letter, opens its pop-up menu below it; a
// pop-up menu is a top-level window of the platform's own class above
// everything, holding the mouse capture and the focus while menus are open.
// Up and Down move the highlight, Right and Left open and close a pop-up
// menu of an item or move along the bar, a letter or Enter or a click
// chooses, Escape closes one menu, a click anywhere else closes them all.
// A chosen item closes every menu and posts WM_COMMAND with its id to the
// window of the menu bar.
//
// The item text's tab parts: "&Open\tCtrl+O" shows the part after the tab
// at the item's right (a shortcut).
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "controls.h"
#include "core.h"
#include "style.h"

namespace vk::platform::internal {
namespace {

constexpr const char* kMenuClass = "#MENU";
constexpr int kBarItemPadding = 7;    // pixels left and right of a bar item's text
constexpr int kPopupMargin = 16;      // the check mark's column
constexpr int kPopupRight = 16;       // room for a pop-up's arrow
constexpr int kShortcutGap = 16;
constexpr int kSeparatorHeight = 8;

struct MenuItem {
  UINT flags = 0;
  UINT id = 0;
  HMENU popup = 0;
  std::string text;      // before the tab
  std::string shortcut;  // after it
  [[nodiscard]] bool separator() const { return (flags & MF_SEPARATOR) != 0; }
  [[nodiscard]] bool grey() const { return (flags & (MF_GRAYED | MF_DISABLED)) != 0; }
};

struct MenuObject {
  std::vector<MenuItem> items;
};

// An open menu: the pop-up window showing `menu`, the item under the
// highlight (-1 none).
struct Level {
  HMENU menu = 0;
  HWND popup = 0;
  int hot = -1;
};

struct Menus {
  std::map<HMENU, MenuObject> menus;
  HMENU next = 1;
  std::map<HWND, HMENU> bars;
  // The menus open now, from the bar's down.
  HWND owner = 0;
  int barItem = -1;
  std::vector<Level> levels;
  HWND focusBefore = 0;
};

Menus& M() {
  static Menus m;
  return m;
}

MenuObject* Find(HMENU h) {
  auto it = M().menus.find(h);
  return it == M().menus.end() ? nullptr : &it->second;
}

const Font* MenuFont() { return SystemFont(); }

int16_t C16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// The menu of the window's bar, or 0.
HMENU BarMenu(HWND hwnd) {
  const Window* w = FindWindow(hwnd);
  if (!w || !w->hasMenu) return 0;
  const auto it = M().bars.find(hwnd);
  return it == M().bars.end() ? 0 : it->second;
}

int ItemHeight() { return MetricsOf(MenuFont()).height + 4; }

// ---- The bar -------------------------------------------------------------------

// The bar items' left and right ends, from the bar's left edge.
std::vector<std::pair<int, int>> BarLayout(const MenuObject& m) {
  std::vector<std::pair<int, int>> out;
  int x = 0;
  for (const MenuItem& item : m.items) {
    const int w = TextWidth(MenuFont(), StripMnemonic(item.text)) + 2 * kBarItemPadding;
    out.emplace_back(x, x + w);
    x += w;
  }
  return out;
}

// The bar in screen coordinates.
RECT BarOnScreen(HWND hwnd) {
  const Window* w = FindWindow(hwnd);
  if (!w) return {};
  POINT origin = w->style & WS_CHILD ? ClientOriginOnScreen(w->parent) : POINT{0, 0};
  const RECT in = FrameInsets(*w);
  const int frame = in.left;
  const int top = in.top - kMenuBarHeight;
  return RECT{C16(origin.x + w->rect.left + frame), C16(origin.y + w->rect.top + top),
              C16(origin.x + w->rect.right - frame), C16(origin.y + w->rect.top + in.top)};
}

int BarItemAt(HWND hwnd, int x, int y) {
  const MenuObject* m = Find(BarMenu(hwnd));
  if (!m) return -1;
  const RECT bar = BarOnScreen(hwnd);
  if (y < bar.top || y >= bar.bottom - 1 || x < bar.left || x >= bar.right) return -1;
  const auto layout = BarLayout(*m);
  for (size_t i = 0; i < layout.size(); ++i)
    if (x - bar.left >= layout[i].first && x - bar.left < layout[i].second) return static_cast<int>(i);
  return -1;
}

// ---- Pop-up menus ----------------------------------------------------------------

struct Size {
  int cx = 0, cy = 0;
};

Size PopupSize(const MenuObject& m) {
  int text = 0, shortcut = 0, h = 2;
  for (const MenuItem& item : m.items) {
    if (item.separator()) {
      h += kSeparatorHeight;
      continue;
    }
    text = std::max(text, TextWidth(MenuFont(), StripMnemonic(item.text)));
    if (!item.shortcut.empty()) shortcut = std::max(shortcut, TextWidth(MenuFont(), item.shortcut));
    h += ItemHeight();
  }
  const int w = 2 + kPopupMargin + text + (shortcut ? kShortcutGap + shortcut : 0) + kPopupRight;
  return Size{w, h};
}

// The items' tops in the pop-up's client area, and the end.
std::vector<int> PopupRows(const MenuObject& m) {
  std::vector<int> tops;
  int y = 1;
  for (const MenuItem& item : m.items) {
    tops.push_back(y);
    y += item.separator() ? kSeparatorHeight : ItemHeight();
  }
  tops.push_back(y);
  return tops;
}

Level* LevelOf(HWND popup) {
  for (Level& l : M().levels)
    if (l.popup == popup) return &l;
  return nullptr;
}

void Repaint(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, FALSE);
  MarkScreenDirty();
}

void CloseFrom(size_t level) {
  Menus& s = M();
  while (s.levels.size() > level) {
    const HWND popup = s.levels.back().popup;
    s.levels.pop_back();
    DestroyWindow(popup);
  }
  if (!s.levels.empty()) {
    SetCapture(s.levels.back().popup);
    SetFocus(s.levels.back().popup);
  }
  MarkScreenDirty();
}

void CloseAll() {
  Menus& s = M();
  if (s.owner == 0) return;
  ReleaseCapture();
  CloseFrom(0);
  const HWND focus = s.focusBefore;
  s.owner = 0;
  s.barItem = -1;
  s.focusBefore = 0;
  if (IsWindow(focus)) SetFocus(focus);
  MarkScreenDirty();
}

int Selectable(const MenuObject& m, int from, int step) {
  const int n = static_cast<int>(m.items.size());
  for (int i = 1; i <= n; ++i) {
    const int at = ((from + step * i) % n + n) % n;
    if (!m.items[static_cast<size_t>(at)].separator()) return at;
  }
  return -1;
}

// Opens `menu` as a new level at screen point (x, y).
void OpenLevel(HMENU menu, int x, int y, bool highlightFirst) {
  const MenuObject* m = Find(menu);
  if (!m || m->items.empty()) return;
  Size size = PopupSize(*m);
  State& st = S();
  // A caption of any length from a form file: the menu never exceeds the screen.
  size.cx = std::min(size.cx, st.screenWidth);
  size.cy = std::min(size.cy, st.screenHeight);
  x = std::clamp(x, 0, std::max(0, st.screenWidth - size.cx));
  y = std::clamp(y, 0, std::max(0, st.screenHeight - size.cy));
  EnsureStarted();
  const HWND popup = CreateWindow(kMenuClass, "", WS_POPUP | WS_VISIBLE, static_cast<int16_t>(x), static_cast<int16_t>(y),
                                  static_cast<int16_t>(size.cx), static_cast<int16_t>(size.cy), 0, 0, 0, nullptr);
  if (!popup) return;
  Level l;
  l.menu = menu;
  l.popup = popup;
  l.hot = highlightFirst ? Selectable(*m, -1, 1) : -1;
  M().levels.push_back(l);
  SetCapture(popup);
  SetFocus(popup);
  Repaint(popup);
}

void Choose(HWND owner, const MenuItem& item);

void OpenBarItem(HWND owner, int index, bool keyboard) {
  Menus& s = M();
  const MenuObject* m = Find(BarMenu(owner));
  if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return;
  const MenuItem item = m->items[static_cast<size_t>(index)];
  if (item.grey()) return;
  if (!item.popup) {
    // A bar item without a menu of its own is chosen at once.
    Choose(owner, item);
    return;
  }
  if (s.owner == 0) s.focusBefore = GetFocus();
  CloseFrom(0);
  s.owner = owner;
  s.barItem = index;
  MarkScreenDirty();
  const RECT r = BarOnScreen(owner);
  OpenLevel(item.popup, r.left + BarLayout(*m)[static_cast<size_t>(index)].first, r.bottom, keyboard);
  if (s.levels.empty()) CloseAll();  // its menu has no items
}

void Choose(HWND owner, const MenuItem& item) {
  CloseAll();
  if (!item.grey() && !item.separator() && IsWindow(owner)) PostMessage(owner, WM_COMMAND, item.id, 0);
}

// Acts on the item `index` of the deepest menu: opens its pop-up menu or
// chooses it.
void Activate(size_t level, int index, bool keyboard) {
  Menus& s = M();
  if (level >= s.levels.size()) return;
  const MenuObject* m = Find(s.levels[level].menu);
  if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return;
  const MenuItem item = m->items[static_cast<size_t>(index)];
  if (item.separator() || item.grey()) return;
  if (item.popup) {
    CloseFrom(level + 1);
    RECT r;
    GetWindowRect(s.levels[level].popup, &r);
    const std::vector<int> rows = PopupRows(*m);
    OpenLevel(item.popup, r.right - 3, r.top + rows[static_cast<size_t>(index)] - 1, keyboard);
    return;
  }
  Choose(s.owner, item);
}

void MoveAlongBar(int step) {
  Menus& s = M();
  const MenuObject* m = Find(BarMenu(s.owner));
  if (!m || m->items.empty()) return;
  // The next item along that opens a menu; greyed ones are passed over.
  const int n = static_cast<int>(m->items.size());
  for (int i = 1; i < n; ++i) {
    const int at = ((s.barItem + step * i) % n + n) % n;
    const MenuItem& item = m->items[static_cast<size_t>(at)];
    if (item.popup && !item.grey()) {
      OpenBarItem(s.owner, at, true);
      return;
    }
  }
}

void Key(WPARAM key) {
  Menus& s = M();
  if (s.levels.empty()) return;
  Level& l = s.levels.back();
  const MenuObject* m = Find(l.menu);
  if (!m) return;
  switch (key) {
    case VK_UP:
    case VK_DOWN:
      l.hot = Selectable(*m, l.hot < 0 && key == VK_UP ? 0 : l.hot, key == VK_UP ? -1 : 1);
      Repaint(l.popup);
      break;
    case VK_RIGHT:
      if (l.hot >= 0 && m->items[static_cast<size_t>(l.hot)].popup)
        Activate(s.levels.size() - 1, l.hot, true);
      else
        MoveAlongBar(1);
      break;
    case VK_LEFT:
      if (s.levels.size() > 1)
        CloseFrom(s.levels.size() - 1);
      else
        MoveAlongBar(-1);
      break;
    case VK_RETURN:
      Activate(s.levels.size() - 1, l.hot, true);
      break;
    case VK_ESCAPE:
      if (s.levels.size() > 1)
        CloseFrom(s.levels.size() - 1);
      else
        CloseAll();
      break;
    case VK_MENU:
    case VK_F10:
      CloseAll();
      break;
    default:
      break;
  }
}

void Letter(char ch) {
  Menus& s = M();
  if (s.levels.empty()) return;
  const MenuObject* m = Find(s.levels.back().menu);
  if (!m) return;
  const char want = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (size_t i = 0; i < m->items.size(); ++i)
    if (!m->items[i].separator() && MnemonicOf(m->items[i].text) == want) {
      s.levels.back().hot = static_cast<int>(i);
      Activate(s.levels.size() - 1, static_cast<int>(i), true);
      return;
    }
}

// Where the mouse is: the level and item under screen point (x, y), the
// deepest first; level -1 for none.
std::pair<int, int> ItemAt(int x, int y) {
  const Menus& s = M();
  for (size_t i = s.levels.size(); i-- > 0;) {
    RECT r;
    GetWindowRect(s.levels[i].popup, &r);
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    const MenuObject* m = Find(s.levels[i].menu);
    if (!m) return {static_cast<int>(i), -1};
    const std::vector<int> rows = PopupRows(*m);
    for (size_t k = 0; k + 1 < rows.size(); ++k)
      if (y - r.top >= rows[k] && y - r.top < rows[k + 1]) return {static_cast<int>(i), static_cast<int>(k)};
    return {static_cast<int>(i), -1};
  }
  return {-1, -1};
}

void Mouse(HWND hwnd, UINT msg, LPARAM lp) {
  Menus& s = M();
  const POINT o = ClientOriginOnScreen(hwnd);
  const int x = o.x + static_cast<int16_t>(LOWORD(lp)), y = o.y + static_cast<int16_t>(HIWORD(lp));
  const auto [level, item] = ItemAt(x, y);
  const int barItem = s.owner ? BarItemAt(s.owner, x, y) : -1;
  switch (msg) {
    case WM_MOUSEMOVE:
      if (level >= 0 && item >= 0 && s.levels[static_cast<size_t>(level)].hot != item) {
        s.levels[static_cast<size_t>(level)].hot = item;
        Repaint(s.levels[static_cast<size_t>(level)].popup);
      } else if (barItem >= 0 && barItem != s.barItem) {
        OpenBarItem(s.owner, barItem, false);
      }
      break;
    case WM_LBUTTONDOWN:
      if (level < 0 && barItem < 0) CloseAll();
      else if (barItem >= 0 && barItem == s.barItem) CloseAll();
      else if (barItem >= 0) OpenBarItem(s.owner, barItem, false);
      break;
    case WM_LBUTTONUP:
      if (level >= 0 && item >= 0) Activate(static_cast<size_t>(level), item, false);
      break;
    default:
      break;
  }
}

void PaintPopup(HWND hwnd) {
  const Level* l = LevelOf(hwnd);
  const MenuObject* m = l ? Find(l->menu) : nullptr;
  ClientPaint p(hwnd);
  if (!p.ok() || !m) return;
  const PixelTarget& t = p.target();
  FillClipped(t, 0, 0, p.width(), p.height(), RolePixel(Role::Window));
  PaintFrame(t, 0, 0, p.width(), p.height(), RolePixel(Role::DarkShadow));
  const std::vector<int> rows = PopupRows(*m);
  const Font* font = MenuFont();
  const int th = MetricsOf(font).height;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& item = m->items[i];
    const int top = rows[i], bottom = rows[i + 1];
    if (item.separator()) {
      FillClipped(t, 1, (top + bottom) / 2, p.width() - 1, (top + bottom) / 2 + 1, RolePixel(Role::DarkShadow));
      continue;
    }
    const bool hot = static_cast<int>(i) == l->hot;
    if (hot) FillClipped(t, 1, top, p.width() - 1, bottom, RolePixel(Role::ActiveCaption));
    const uint32_t ink = item.grey() ? RolePixel(Role::GreyText)
                                     : RolePixel(hot ? Role::ActiveCaptionText : Role::WindowText);
    const int ty = top + (bottom - top - th) / 2;
    const RECT clip{1, static_cast<int16_t>(top), static_cast<int16_t>(p.width() - 1), static_cast<int16_t>(bottom)};
    if (item.flags & MF_CHECKED) {
      // A tick in the margin.
      const int cx = 5, cy = top + (bottom - top) / 2;
      for (int k = 0; k < 3; ++k) FillClipped(t, cx + k, cy + k - 1, cx + k + 1, cy + k + 1, ink);
      for (int k = 0; k < 5; ++k) FillClipped(t, cx + 3 + k, cy + 1 - k, cx + 4 + k, cy + 3 - k, ink);
    }
    DrawMnemonicText(t, clip, font, 1 + kPopupMargin, ty, item.text, ink);
    if (!item.shortcut.empty())
      DrawTextLine(t, clip, font, p.width() - kPopupRight - TextWidth(font, item.shortcut), ty, item.shortcut, ink);
    if (item.popup) {
      // A small arrow pointing right.
      const int ax = p.width() - 10, ay = top + (bottom - top) / 2;
      for (int k = 0; k < 4; ++k) FillClipped(t, ax + k, ay - 3 + k, ax + k + 1, ay + 4 - k, ink);
    }
  }
}

LRESULT MenuProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      PaintPopup(hwnd);
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      Mouse(hwnd, msg, lp);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Key(wp);
      return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
      Letter(static_cast<char>(wp));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wp, lp);
  }
}

const SystemClassRegistrar kRegistrar([] { RegisterSystemClass(kMenuClass, MenuProc, 0, WHITE_BRUSH); });

void ForgetMenus() {
  Menus& s = M();
  s.menus.clear();
  s.bars.clear();
  s.levels.clear();
  s.owner = 0;
  s.barItem = -1;
  s.focusBefore = 0;
  s.next = 1;
}
const ResetHook kReset(ForgetMenus);

}  // namespace

bool IsMenuWindow(const Window& w) { return w.cls && w.cls->name == kMenuClass; }

bool HasMenuBar(HWND hwnd) { return BarMenu(hwnd) != 0; }

void PaintMenuBar(const PixelTarget& t, const RECT& bar, HWND hwnd) {
  const MenuObject* m = Find(BarMenu(hwnd));
  FillClipped(t, bar.left, bar.top, bar.right, bar.bottom - 1, RolePixel(Role::Window));
  FillClipped(t, bar.left, bar.bottom - 1, bar.right, bar.bottom, RolePixel(Role::DarkShadow));
  if (!m) return;
  const auto layout = BarLayout(*m);
  const Font* font = MenuFont();
  const int ty = bar.top + (bar.bottom - 1 - bar.top - MetricsOf(font).height) / 2;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& item = m->items[i];
    const int x0 = bar.left + layout[i].first, x1 = bar.left + layout[i].second;
    if (x0 >= bar.right) break;
    const bool open = M().owner == hwnd && M().barItem == static_cast<int>(i);
    if (open) FillClipped(t, x0, bar.top, std::min<int>(x1, bar.right), bar.bottom - 1, RolePixel(Role::ActiveCaption));
    const uint32_t ink = item.grey() ? RolePixel(Role::GreyText)
                                     : RolePixel(open ? Role::ActiveCaptionText : Role::WindowText);
    const RECT clip{static_cast<int16_t>(x0), bar.top, static_cast<int16_t>(std::min<int>(x1, bar.right)),
                    static_cast<int16_t>(bar.bottom - 1)};
    DrawMnemonicText(t, clip, font, x0 + kBarItemPadding, ty, item.text, ink);
  }
}

void ForgetMenuOf(HWND hwnd) {
  Menus& s = M();
  if (s.owner == hwnd) CloseAll();
  const auto it = s.bars.find(hwnd);
  if (it == s.bars.end()) return;
  const HMENU menu = it->second;
  s.bars.erase(it);
  DestroyMenu(menu);
}

bool MenuBarPress(HWND hwnd, int x, int y) {
  const int item = BarItemAt(hwnd, x, y);
  if (item < 0) return false;
  OpenBarItem(hwnd, item, false);
  return true;
}

bool MenuBarKey(HWND hwnd, WPARAM key) {
  const HWND top = TopLevelOf(hwnd);
  const MenuObject* m = Find(BarMenu(top));
  if (!m) return false;
  if (key == VK_F10 || key == VK_MENU) {
    OpenBarItem(top, 0, true);
    return true;
  }
  for (size_t i = 0; i < m->items.size(); ++i)
    if (MnemonicOf(m->items[i].text) == static_cast<char>(key)) {
      OpenBarItem(top, static_cast<int>(i), true);
      return true;
    }
  return false;
}

}  // namespace vk::platform::internal

extern "C" {

using namespace vk::platform::internal;

HMENU CreateMenu(void) {
  Menus& s = M();
  if (s.next == 0) return 0;  // every handle given out
  const HMENU h = s.next++;
  s.menus.emplace(h, MenuObject{});
  return h;
}

HMENU CreatePopupMenu(void) { return CreateMenu(); }

BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT uIDNewItem, LPCSTR lpNewItem) {
  MenuObject* m = Find(hMenu);
  if (!m) return FALSE;
  MenuItem item;
  item.flags = uFlags;
  if (uFlags & MF_POPUP) {
    if (!Find(static_cast<HMENU>(uIDNewItem)) || static_cast<HMENU>(uIDNewItem) == hMenu) return FALSE;
    item.popup = static_cast<HMENU>(uIDNewItem);
  } else {
    item.id = uIDNewItem;
  }
  if (!(uFlags & MF_SEPARATOR) && lpNewItem) {
    const std::string text(lpNewItem);
    const size_t tab = text.find('\t');
    item.text = text.substr(0, tab);
    if (tab != std::string::npos) item.shortcut = text.substr(tab + 1);
  }
  m->items.push_back(std::move(item));
  return TRUE;
}

BOOL DestroyMenu(HMENU hMenu) {
  Menus& s = M();
  auto it = s.menus.find(hMenu);
  if (it == s.menus.end()) return FALSE;
  const std::vector<MenuItem> items = std::move(it->second.items);
  s.menus.erase(it);
  for (const MenuItem& item : items)
    if (item.popup) DestroyMenu(item.popup);
  return TRUE;
}

BOOL SetMenu(HWND hwnd, HMENU hMenu) {
  Window* w = FindWindow(hwnd);
  if (!w || (w->style & WS_CHILD) || (hMenu && !Find(hMenu))) return FALSE;
  Menus& s = M();
  if (s.owner == hwnd) CloseAll();
  if (hMenu)
    s.bars[hwnd] = hMenu;
  else
    s.bars.erase(hwnd);
  w->hasMenu = hMenu != 0;
  ResizeSurface(*w);
  MarkScreenDirty();
  return TRUE;
}

HMENU GetMenu(HWND hwnd) { return BarMenu(hwnd); }

void DrawMenuBar(HWND) { MarkScreenDirty(); }

}  // extern "C"
