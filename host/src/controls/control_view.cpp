// control_view.cpp: the control behind a window of a host class, painting,
// focus moves and the default processing of the host's classes.
#include "control_view.h"

#include <algorithm>

#include "../host_internal.h"
#include "form.h"
#include "../property_value.h"
#include "vantik/push_input.hpp"

namespace vk::host::controls {

using internal::Control;
using internal::FindControl;
using internal::H;

namespace {

// Goes from window to control id to control. Null means the window belongs to no control, as with
// the form's own window, or that the id finds none.
Control* ControlOf(HWND hwnd) {
  auto it = H().byWindow.find(hwnd);
  return it == H().byWindow.end() ? nullptr : FindControl(it->second);
}

// The window and every one around it up to the form visible and enabled.
bool ShownAndEnabled(HWND hwnd) { return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd) && [&] {
  // IsWindowVisible already takes the parents into account, but IsWindowEnabled looks at one
  // window only, so the parents are asked one by one.
  for (HWND h = GetParent(hwnd); h; h = GetParent(h))
    if (!IsWindowEnabled(h)) return false;
  return true;
}(); }

// The form of a control on it, or of its window.
const internal::Form* FormOf(HWND hwnd) {
  if (const Control* c = ControlOf(hwnd)) return internal::FindForm(c->form);
  auto it = H().formsByWindow.find(hwnd);
  return it == H().formsByWindow.end() ? nullptr : internal::FindForm(it->second);
}

}  // namespace

// The view stays empty for a window without a control and for a module's control, whose class has
// no def, so callers test it before using def(). It keeps the control's id, not a pointer, and
// each read looks the control up again: one that has gone in between gives null or a default
// value.
ControlView::ControlView(HWND hwnd) : hwnd_(hwnd) {
  if (const Control* c = ControlOf(hwnd); c && c->cls->def) {
    hctl_ = c->hctl;
    def_ = c->cls->def;
  }
}

const internal::Value* ControlView::Row(std::string_view row) const {
  const Control* c = FindControl(hctl_);
  if (!c || !def_) return nullptr;
  // The control's table runs parallel to the class's rows, so a row's index in one is its index in
  // the other. The pointer returned leads into that table and must not be kept past a change to
  // it.
  const int i = FindRow(*def_, row);
  if (i < 0 || static_cast<size_t>(i) >= c->table.size()) return nullptr;
  return &c->table[static_cast<size_t>(i)];
}

LONG ControlView::Number(std::string_view row) const {
  const internal::Value* v = Row(row);
  return v ? v->number : 0;
}

double ControlView::Real(std::string_view row) const {
  const internal::Value* v = Row(row);
  return v ? v->real : 0;
}

std::string ControlView::Text(std::string_view row) const {
  const internal::Value* v = Row(row);
  return v ? v->text : std::string();
}

COLORREF ControlView::Colour(std::string_view row) const { return ColourOf(Number(row)); }

// Caption and Enabled are read from the control itself and not from its table, as they are among
// the standard properties the host keeps.
std::string ControlView::Caption() const {
  const Control* c = FindControl(hctl_);
  return c ? c->caption : std::string();
}

bool ControlView::Enabled() const {
  const Control* c = FindControl(hctl_);
  return c && c->enabled;
}

const platform::style::Font* ControlView::Font() const {
  if (!Row("FontName")) return platform::style::DefaultFont();
  platform::style::FontSpec font;
  font.face = Text("FontName");
  font.points = Real("FontSize") > 0 ? Real("FontSize") : 8.25;
  font.bold = Bool("FontBold");
  font.italic = Bool("FontItalic");
  font.underline = Bool("FontUnderline");
  font.strikethru = Bool("FontStrikethru");
  return platform::style::FindFont(font);
}

Paint::Paint(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) { GetClientRect(hwnd, &rect_); }

Paint::~Paint() {
  if (dc_) ReleaseDC(hwnd_, dc_);
}

// Splits the text into lines only when wrap is set, then places each line by its own width. With
// middle, the block of lines is centred: two lines of 13 pixels in a box 40 high start (40 - 26) /
// 2 = 7 below its top. A block taller than the box starts above it.
void DrawLabelText(HDC dc, const RECT& box, const platform::style::Font* font, std::string_view text,
                   COLORREF colour, HAlign align, bool wrap, bool middle, bool enabled, bool mnemonic) {
  namespace st = platform::style;
  const int width = box.right - box.left;
  std::vector<std::string> lines;
  if (wrap)
    lines = st::WrapText(font, text, width, mnemonic);
  else
    lines.emplace_back(text);
  const int lineHeight = st::MetricsOf(font).height;
  int y = box.top;
  if (middle) y = box.top + (box.bottom - box.top - lineHeight * static_cast<int>(lines.size())) / 2;
  for (const std::string& line : lines) {
    if (y >= box.bottom) break;
    const int tw = st::TextWidth(font, line, mnemonic);
    int x = box.left;
    if (align == HAlign::Center) x = box.left + (width - tw) / 2;
    if (align == HAlign::Right) x = box.right - tw;
    if (enabled) {
      st::DrawText(dc, box, font, x, y, line, colour, mnemonic);
    } else {
      // Disabled text is drawn twice: a highlight copy one pixel right and down, then the grey
      // text. In the other order the copy would cover the grey. The box grows by a pixel to give
      // the copy the same room.
      RECT shifted = box;
      shifted.right = static_cast<int16_t>(shifted.right + 1);
      shifted.bottom = static_cast<int16_t>(shifted.bottom + 1);
      st::DrawText(dc, shifted, font, x + 1, y + 1, line, st::RoleColor(st::Role::Highlight), mnemonic);
      st::DrawText(dc, box, font, x, y, line, st::RoleColor(st::Role::GreyText), mnemonic);
    }
    y += lineHeight;
  }
}

COLORREF ContainerBackColor(HWND hwnd) {
  const HWND parent = GetParent(hwnd);
  // FindRow comes first because Colour gives the colour of 0 for a row the class lacks, which
  // would hide the fallbacks to the form and to the button face.
  if (const ControlView up(parent); up && FindRow(*up.def(), "BackColor") >= 0) return up.Colour("BackColor");
  auto it = H().formsByWindow.find(parent);
  if (it != H().formsByWindow.end())
    if (const internal::Form* f = internal::FindForm(it->second)) {
      const int row = FindRow(FormClass(), "BackColor");
      if (row >= 0 && static_cast<size_t>(row) < f->table.size())
        return ColourOf(f->table[static_cast<size_t>(row)].number);
    }
  return GetSysColor(COLOR_BTNFACE);
}

POINT PixelInContainer(HWND hwnd, double x, double y) {
  const Control* c = ControlOf(hwnd);
  if (!c) return POINT{0, 0};
  return POINT{c->scale.X(c->offset.left + x), c->scale.Y(c->offset.top + y)};
}

void Resize(HWND hwnd, int width, int height) {
  const Control* c = ControlOf(hwnd);
  if (!c) return;
  // MoveWindow sets place and size together, so the place is worked out again from the stored
  // twips.
  MoveWindow(hwnd, c->scale.X(c->offset.left + c->twips.left), c->scale.Y(c->offset.top + c->twips.top),
             internal::Scale::Pixels(width), internal::Scale::Pixels(height), TRUE);
}

bool TakesFocus(HWND hwnd) {
  const Control* c = ControlOf(hwnd);
  if (!c || !ShownAndEnabled(hwnd)) return false;
  if (!c->cls->def) return true;  // a module's control (a sign) takes it as it always has
  if (!c->cls->def->tabStop) return false;
  const int row = FindRow(*c->cls->def, "TabStop");
  return row < 0 || c->table[static_cast<size_t>(row)].number != 0;
}

bool MoveFocus(HWND from, bool back) {
  // From the form's own window: the first control that takes the focus.
  const internal::Form* form = FormOf(from);
  if (!form) return false;
  // The tab order: TabIndex where the class has one, the others after them
  // in the order they were made.
  struct Stop {
    long key;
    size_t made;
    HWND hwnd;
  };
  std::vector<Stop> stops;
  for (size_t i = 0; i < form->controls.size(); ++i) {
    const Control* c = FindControl(form->controls[i]);
    // The starting control stays in the list even when it cannot take the focus itself, for
    // instance when it was just disabled, so that its place in the order is known.
    if (!c || (c->hwnd != from && !TakesFocus(c->hwnd))) continue;
    // This is 1048576, so classes without a TabIndex sort behind any TabIndex below that.
    long key = 1L << 20;
    if (c->cls->def)
      if (const int row = FindRow(*c->cls->def, "TabIndex"); row >= 0) key = c->table[static_cast<size_t>(row)].number;
    stops.push_back({key, i, c->hwnd});
  }
  // A stable sort leaves controls with equal keys in the order they were made.
  std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.key < b.key; });
  auto at = std::find_if(stops.begin(), stops.end(), [&](const Stop& s) { return s.hwnd == from; });
  std::vector<HWND> order;
  for (const Stop& s : stops)
    if (s.hwnd == from || TakesFocus(s.hwnd)) order.push_back(s.hwnd);
  if (order.empty()) return false;
  size_t next = 0;
  if (at == stops.end()) {
    next = back ? order.size() - 1 : 0;
  } else {
    const size_t i = static_cast<size_t>(std::find(order.begin(), order.end(), from) - order.begin());
    // Wraps round at both ends. With three stops, back from 0 gives (0 + 3 - 1) % 3 = 2 and
    // forward from 2 gives 0. Adding the size first keeps the unsigned index from going below
    // zero.
    next = back ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
  }
  SetFocus(order[next]);
  return true;
}

std::vector<HWND> ControlsOnForm(HWND onForm, std::string_view className) {
  std::vector<HWND> out;
  if (const internal::Form* form = FormOf(onForm))
    for (HCTL id : form->controls)
      if (const Control* c = FindControl(id); c && value::EqualsNoCase(c->cls->info.className, className))
        out.push_back(c->hwnd);
  return out;
}

HWND FormButton(HWND onForm, std::string_view row) {
  const internal::Form* form = FormOf(onForm);
  if (!form) return 0;
  // Walked from the end, so when several buttons have the row set, the last one in the form's list
  // that is shown and enabled wins.
  for (auto it = form->controls.rbegin(); it != form->controls.rend(); ++it) {
    const Control* c = FindControl(*it);
    if (!c || !c->cls->def || c->cls->def->pushWord < 0) continue;
    const int i = FindRow(*c->cls->def, row);
    if (i >= 0 && c->table[static_cast<size_t>(i)].number != 0 && ShownAndEnabled(c->hwnd)) return c->hwnd;
  }
  return 0;
}

// True means the key was used up and DefaultProc stops there; false lets it go on to
// DefWindowProc.
bool FormButtonKey(HWND hwnd, UINT msg, WPARAM wp) {
  if ((msg != WM_KEYDOWN && msg != WM_KEYUP) || (wp != VK_RETURN && wp != VK_ESCAPE)) return false;
  const internal::Form* form = FormOf(hwnd);
  // A minimized form's Enter restores it.
  if (!form || IsIconic(form->hwnd)) return false;
  if (msg == WM_KEYUP) {
    // Whichever button the key went down for lets go.
    bool clicked = false;
    // The release goes to every push button, as the focus may have moved since the key went down.
    // PushByKey stands left of the || so that it is called even after an earlier button has
    // clicked.
    for (HCTL id : form->controls)
      if (const Control* c = FindControl(id); c && c->cls->def && c->cls->def->pushWord >= 0)
        clicked = platform::PushByKey(c->hwnd, c->cls->def->pushWord, false) || clicked;
    return clicked;
  }
  HWND button = 0;
  // Enter goes to the focused push button if it lies on this form, else to the Default button.
  // Escape goes to the Cancel button even while another button has the focus.
  if (const Control* focused = ControlOf(GetFocus());
      wp == VK_RETURN && focused && focused->form == form->id && focused->cls->def && focused->cls->def->pushWord >= 0)
    button = focused->hwnd;
  else
    button = FormButton(hwnd, wp == VK_RETURN ? "Default" : "Cancel");
  const ControlView v(button);
  if (!v) return false;
  platform::PushByKey(button, v.def()->pushWord, true);
  return true;
}

std::vector<HWND> SiblingsOf(HWND hwnd, std::string_view className) {
  std::vector<HWND> siblings;
  const Control* me = ControlOf(hwnd);
  if (!me) return siblings;
  const internal::Form* form = internal::FindForm(me->form);
  if (!form) return siblings;
  for (HCTL other : form->controls) {
    const Control* c = FindControl(other);
    if (!c || c == me || !value::EqualsNoCase(c->cls->info.className, className)) continue;
    // Siblings lie in the same container: the same blocks around them.
    if (c->containers == me->containers) siblings.push_back(c->hwnd);
  }
  return siblings;
}

void UncheckSiblings(HWND option, std::string_view className, int16_t valueWord, WORD valueBits) {
  for (HWND sibling : SiblingsOf(option, className))
    if (const WORD w = GetWindowWord(sibling, valueWord); w & valueBits) {
      // Only the value bits go: an option button's 0x8001 becomes 0x8000. The high bit left says
      // the value was already taken from the Value row, so a later VBM_PROPCHANGED does not check
      // the button again from the file.
      SetWindowWord(sibling, valueWord, static_cast<WORD>(w & ~valueBits));
      InvalidateRect(sibling, nullptr, FALSE);
    }
}

LRESULT DefaultProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
      if (wp == VK_TAB) {
        // Tab is used up here even when MoveFocus finds nowhere to go.
        MoveFocus(hwnd, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
        return 0;
      }
      if (FormButtonKey(hwnd, msg, wp)) return 0;
      break;
    case WM_KEYUP:
      if (FormButtonKey(hwnd, msg, wp)) return 0;
      break;
    case WM_LBUTTONDOWN:
      if (TakesFocus(hwnd)) SetFocus(hwnd);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The focus coming to a push button, or leaving it, takes the heavy
      // border off the Default buttons or gives it back.
      if (const ControlView v(hwnd); v && v.def()->pushWord >= 0)
        for (HWND other : ControlsOnForm(hwnd, "CommandButton"))
          if (other != hwnd && ControlView(other).Bool("Default")) InvalidateRect(other, nullptr, FALSE);
      // The window itself is repainted too, since focus marks are drawn only while it has the
      // focus.
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case VBM_PROPCHANGED:
    case WM_SETTEXT:
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace vk::host::controls
