// combo_box.cpp: the ComboBox. Its items are in the binary file beside the
// form, so its list is empty. A drop-down combo (Style 0) is an edit box
// with a drop button, a simple combo (1) an edit box above its list, shown
// always, and a drop-down list (2) the place of the chosen item with a drop
// button and no editing. What is typed in the edit box lives in the
// window's text only (edit_text.h), as a text box's does.
//
// A click on the drop button (or anywhere on a drop-down list), Alt+Down,
// Alt+Up or F4 drops the list down below the combo box, above it where the
// form has no room below: a window of its own at the top of the form, so
// no control and no container covers it. While it is down the combo box
// holds the mouse capture: the next click, on the button again or
// anywhere else, closes it, and so do Escape, Enter, the same keys again
// and the focus leaving.
#include <algorithm>

#include "common_properties.h"
#include "control_view.h"
#include "edit_text.h"
#include "list_painter.h"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

constexpr const char* kComboStyleTexts[] = {"0 - Dropdown Combo", "1 - Simple Combo", "2 - Dropdown List"};
enum Style : LONG { kDropDownCombo = 0, kSimpleCombo = 1, kDropDownList = 2 };

constexpr PropertyDef kComboRows[] = {
    VK_CONTROL_ROWS, kText, kTabIndex, kTabStop, kWindowBackColor, kWindowForeColor, VK_FONT_ROWS,
    {"Style", Kind::Enum, "0", kComboStyleTexts},
    {"Sorted", Kind::Boolean, "0"},
};

// The window's extra bytes: the edit box's caret and scroll (edit_text.h),
// the state word, and the window of the list while it is down.
constexpr EditWords kWords{0, 2, 4};
constexpr int16_t kStateWord = 6;
constexpr int16_t kListWord = 8;
constexpr int16_t kExtraBytes = 10;
constexpr WORD kTextRead = 0x0001;  // the window's text was taken from the Text row
constexpr WORD kDropped = 0x0002;   // the list is down
constexpr size_t kMaxText = 511;

// The dropped list's window: its combo box in its extra bytes.
constexpr const char* kListClass = "VantikComboList";
constexpr int16_t kOwnerWord = 0;
constexpr int16_t kListExtraBytes = 2;

LONG StyleOf(const ControlView& v) { return std::clamp<LONG>(v.Number("Style"), kDropDownCombo, kDropDownList); }

// The edit box's height in a simple combo.
int EditHeight(const ControlView& v, const RECT& client) {
  return std::min<int>(client.bottom, st::MetricsOf(v.Font()).height + 6);
}

// The drop button in the client area.
RECT DropButton(const RECT& client) {
  const int right = client.right - 2;
  return RECT{static_cast<int16_t>(std::max(client.left + 2, right - kDropButton)), static_cast<int16_t>(client.top + 2),
              static_cast<int16_t>(right), static_cast<int16_t>(client.bottom - 2)};
}

EditLook LookOf(HWND hwnd, const ControlView& v) {
  RECT client;
  GetClientRect(hwnd, &client);
  EditLook look;
  look.font = v.Font();
  look.limit = kMaxText;
  const int lineHeight = st::MetricsOf(look.font).height;
  if (StyleOf(v) == kSimpleCombo) {
    const int bottom = EditHeight(v, client) - 2;
    look.inside = RECT{static_cast<int16_t>(client.left + 4), static_cast<int16_t>(client.top + 3),
                       static_cast<int16_t>(client.right - 2), static_cast<int16_t>(bottom)};
    return look;
  }
  const RECT place{static_cast<int16_t>(client.left + 4), static_cast<int16_t>(client.top + 2),
                   static_cast<int16_t>(DropButton(client).left - 1), static_cast<int16_t>(client.bottom - 2)};
  look.inside = RECT{place.left, static_cast<int16_t>((place.top + place.bottom - lineHeight) / 2), place.right,
                     place.bottom};
  return look;
}

EditLook LookOfBox(HWND hwnd) { return LookOf(hwnd, ControlView(hwnd)); }

bool Dropped(HWND hwnd) { return (GetWindowWord(hwnd, kStateWord) & kDropped) != 0; }

void PaintCombo(HWND hwnd) {
  const ControlView v(hwnd);
  const Paint p(hwnd);
  if (!v || !p.dc()) return;
  const bool focused = GetFocus() == hwnd;
  const COLORREF ink = v.Enabled() ? v.Colour("ForeColor") : st::RoleColor(st::Role::GreyText);
  const COLORREF caret = st::RoleColor(st::Role::WindowText);
  switch (StyleOf(v)) {
    case kDropDownList:
      PaintDropText(p.dc(), v, PaintDropBox(p.dc(), v, p.rect()), std::string(), focused);
      return;
    case kSimpleCombo: {
      const RECT r = p.rect();
      const RECT edit{r.left, r.top, r.right, static_cast<int16_t>(EditHeight(v, r))};
      st::Fill(p.dc(), edit, v.Colour("BackColor"));
      st::DrawEdge(p.dc(), edit, st::Edge::Sunken);
      PaintEditText(p.dc(), hwnd, kWords, LookOf(hwnd, v), ink, caret, focused);
      PaintEmptyList(p.dc(), v, RECT{r.left, edit.bottom, r.right, r.bottom}, false);
      return;
    }
    default:
      PaintDropBox(p.dc(), v, p.rect());
      PaintEditText(p.dc(), hwnd, kWords, LookOf(hwnd, v), ink, caret, focused);
      return;
  }
}

// ---- The list dropped down --------------------------------------------------------

LRESULT ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    const ControlView v(static_cast<HWND>(GetWindowWord(hwnd, kOwnerWord)));
    const Paint p(hwnd);
    if (!p.dc()) return 0;
    // A dark line around the empty list.
    st::Fill(p.dc(), p.rect(), v ? v.Colour("BackColor") : st::RoleColor(st::Role::Window));
    st::FrameRect(p.dc(), p.rect(), st::RoleColor(st::Role::DarkShadow));
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;
  if (msg == WM_NCDESTROY) {
    // Gone first (its form going): its combo box forgets it.
    const auto owner = static_cast<HWND>(GetWindowWord(hwnd, kOwnerWord));
    if (IsWindow(owner) && GetWindowWord(owner, kListWord) == static_cast<WORD>(hwnd)) {
      SetWindowWord(owner, kListWord, 0);
      SetWindowWord(owner, kStateWord, static_cast<WORD>(GetWindowWord(owner, kStateWord) & ~kDropped));
      if (GetCapture() == owner) ReleaseCapture();
    }
    return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

// The form's window: the top-level window the combo box lies in.
HWND FormWindowOf(HWND hwnd) {
  HWND top = hwnd;
  while ((GetWindowLong(top, GWL_STYLE) & WS_CHILD) && GetParent(top)) top = GetParent(top);
  return top;
}

void Open(HWND hwnd) {
  const ControlView v(hwnd);
  if (!v || Dropped(hwnd) || StyleOf(v) == kSimpleCombo) return;
  WNDCLASS wc{};
  wc.lpfnWndProc = ListProc;
  wc.cbWndExtra = kListExtraBytes;
  wc.lpszClassName = kListClass;
  RegisterClass(&wc);  // 0 when the platform knows it already
  // An empty list is one line high: below the combo box, or above it where
  // the form has no room below.
  const HWND form = FormWindowOf(hwnd);
  RECT combo, client;
  GetWindowRect(hwnd, &combo);
  GetClientRect(form, &client);
  POINT corner{combo.left, combo.bottom};
  ScreenToClient(form, &corner);
  const int height = st::MetricsOf(v.Font()).height + 2;
  int top = corner.y;
  if (top + height > client.bottom && corner.y - (combo.bottom - combo.top) - height >= 0)
    top = corner.y - (combo.bottom - combo.top) - height;
  const HWND list = CreateWindow(kListClass, "", WS_CHILD | WS_VISIBLE, corner.x, static_cast<int16_t>(top),
                                 static_cast<int16_t>(combo.right - combo.left), static_cast<int16_t>(height), form, 0,
                                 0, nullptr);
  if (!list) return;
  SetWindowWord(list, kOwnerWord, static_cast<WORD>(hwnd));
  SetWindowWord(hwnd, kListWord, static_cast<WORD>(list));
  SetWindowWord(hwnd, kStateWord, GetWindowWord(hwnd, kStateWord) | kDropped);
  SetCapture(hwnd);
  InvalidateRect(list, nullptr, FALSE);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void Close(HWND hwnd) {
  if (!Dropped(hwnd)) return;
  SetWindowWord(hwnd, kStateWord, static_cast<WORD>(GetWindowWord(hwnd, kStateWord) & ~kDropped));
  const auto list = static_cast<HWND>(GetWindowWord(hwnd, kListWord));
  SetWindowWord(hwnd, kListWord, 0);
  if (GetCapture() == hwnd) ReleaseCapture();
  if (list) DestroyWindow(list);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void Toggle(HWND hwnd) {
  if (Dropped(hwnd))
    Close(hwnd);
  else
    Open(hwnd);
}

// ---- Input ------------------------------------------------------------------------

bool Editable(const ControlView& v) { return StyleOf(v) != kDropDownList; }

void Press(HWND hwnd, LPARAM lp) {
  if (Dropped(hwnd)) {
    Close(hwnd);  // a second click, or one anywhere else
    return;
  }
  const ControlView v(hwnd);
  if (!v) return;
  if (TakesFocus(hwnd)) SetFocus(hwnd);
  if (GetFocus() != hwnd) return;
  const int x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
  RECT client;
  GetClientRect(hwnd, &client);
  const RECT button = DropButton(client);
  const bool onButton = x >= button.left && x < button.right && y >= button.top && y < button.bottom;
  switch (StyleOf(v)) {
    case kDropDownList: Open(hwnd); return;
    case kSimpleCombo:
      if (y < EditHeight(v, client)) EditClick(hwnd, kWords, LookOf(hwnd, v), x, y);
      return;
    default:
      if (onButton)
        Open(hwnd);
      else
        EditClick(hwnd, kWords, LookOf(hwnd, v), x, y);
      return;
  }
}

LRESULT ComboProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case VBM_PROPCHANGED:
      if (const ControlView v(hwnd); v)
        FollowTextRow(hwnd, v, kWords, LookOf(hwnd, v), wp, kStateWord, kTextRead, Editable(v), false);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_PAINT:
      PaintCombo(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      Press(hwnd, lp);
      return 0;
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
      return 0;
    case WM_SYSKEYDOWN:
      if (wp == VK_DOWN || wp == VK_UP) {
        Toggle(hwnd);
        return 0;
      }
      return DefaultProc(hwnd, msg, wp, lp);
    case WM_KEYDOWN: {
      if (wp == VK_F4) {
        Toggle(hwnd);
        return 0;
      }
      if ((wp == VK_ESCAPE || wp == VK_RETURN) && Dropped(hwnd)) {
        Close(hwnd);
        return 0;
      }
      if (wp == VK_TAB || wp == VK_RETURN || wp == VK_ESCAPE) return DefaultProc(hwnd, msg, wp, lp);
      if (const ControlView v(hwnd); v && Editable(v))
        EditKey(hwnd, kWords, LookOf(hwnd, v), wp, (GetKeyState(VK_CONTROL) & 0x8000) != 0);
      return 0;
    }
    case WM_KILLFOCUS:
    case WM_DESTROY:
      Close(hwnd);
      return DefaultProc(hwnd, msg, wp, lp);
    default:
      // A drop-down list takes no typing.
      if (msg == WM_CHAR && !Editable(ControlView(hwnd))) return 0;
      if (EditMessage(hwnd, msg, wp, kWords, LookOfBox)) return 0;
      return DefaultProc(hwnd, msg, wp, lp);
  }
}

const ClassDef kComboBox{"ComboBox", "Combo", kComboRows, ComboProc, kExtraBytes, Drawn::Drawn, false, true, true};
const ClassRegistrar kComboRegistrar(kComboBox);

}  // namespace
}  // namespace vk::host::controls
